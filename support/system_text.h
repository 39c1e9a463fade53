#pragma once

#include <string>

namespace q760 {

// 8-bit text (AT replies, log messages) as wide text, through the system
// code page.
std::wstring WideFromSystemCodePage(const std::string& text);

}  // namespace q760

namespace q760 {

// UTF-8 and UTF-16, for what leaves the program as Unicode (the result
// file, the registry, the event). Invalid input becomes U+FFFD.
std::string Utf8FromWide(const std::wstring& text);
std::wstring WideFromUtf8(const std::string& text);

}  // namespace q760
