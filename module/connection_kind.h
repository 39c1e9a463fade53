#pragma once

// How the module answers AT commands; the numbers appear in the log.
namespace q760::Connection {
constexpr int NONE = 0;
constexpr int COM = 1;
constexpr int MBIM = 2;
}  // namespace q760::Connection
