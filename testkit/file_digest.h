#pragma once

#include <string>

namespace q760::testkit {

// SHA-256 of `bytes` as 64 lower-case hex digits ("no hash" when the
// system's hashing failed).
std::string Sha256Hex(const std::string& bytes);

// The firmware container the build carries (the file the resource compiler
// read), as a Windows path.
std::wstring CarriedContainerFile();

}  // namespace q760::testkit
