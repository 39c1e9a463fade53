#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace q760 {

struct LogTime {
  int month, day, hour, minute, second, millisecond;
};

// "MM-DD hh:mm:ss:mmm: " - no year; 20 characters.
std::string FormatAppLogPrefix(const LogTime& t);

// "MM-DD_hh:mm:ss:mmm : " - the MBIM channel log's own prefix.
std::string FormatMbimLogPrefix(const LogTime& t);

// Formats into a fixed buffer of `size` bytes, always zero-terminated, never
// past its end: a longer message is cut at size - 1 bytes. Returns the number
// of bytes stored (without the terminator).
size_t FormatIntoBuffer(char* buffer, size_t size, const char* format, va_list args);

}  // namespace q760
