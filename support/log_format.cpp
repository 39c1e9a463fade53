#include "support/log_format.h"

#include <cstdio>
#include <cstring>

namespace q760 {

std::string FormatAppLogPrefix(const LogTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d:%02d:%03d: ", t.month, t.day, t.hour, t.minute,
                t.second, t.millisecond);
  return text;
}

std::string FormatMbimLogPrefix(const LogTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%02d-%02d_%02d:%02d:%02d:%03d : ", t.month, t.day, t.hour, t.minute,
                t.second, t.millisecond);
  return text;
}

size_t FormatIntoBuffer(char* buffer, size_t size, const char* format, va_list args) {
  if (size == 0) return 0;
  std::memset(buffer, 0, size);
#if defined(_WIN32)
  // The Windows run time's formatter understands %ws; it does not terminate
  // a cut message, which the zeroed last byte does.
  _vsnprintf(buffer, size - 1, format, args);
#else
  std::vsnprintf(buffer, size, format, args);
#endif
  buffer[size - 1] = '\0';
  return std::strlen(buffer);
}

}  // namespace q760
