#pragma once

#include <string>

namespace q760 {

// 8-bit text (AT replies, log messages) as wide text, through the system
// code page.
std::wstring WideFromSystemCodePage(const std::string& text);

}  // namespace q760
