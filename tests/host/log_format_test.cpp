#include "support/log_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace q760 {
namespace {

size_t Format(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const size_t n = FormatIntoBuffer(buffer, size, format, args);
  va_end(args);
  return n;
}

TEST(LogFormat, PrefixesHaveNoYearAndFixedWidth) {
  EXPECT_EQ(FormatAppLogPrefix({12, 14, 19, 15, 51, 42}), "12-14 19:15:51:042: ");
  EXPECT_EQ(FormatAppLogPrefix({1, 2, 3, 4, 5, 6}).size(), 20u);
  EXPECT_EQ(FormatMbimLogPrefix({1, 2, 3, 4, 5, 6}), "01-02_03:04:05:006 : ");
}

TEST(LogFormat, LongMessageIsCutInsideTheBuffer) {
  // A guard after the buffer catches any write past its end.
  struct {
    char buffer[1024];
    char guard[16];
  } area;
  std::memset(area.guard, 'G', sizeof area.guard);
  const std::string big(5000, 'x');
  EXPECT_EQ(Format(area.buffer, sizeof area.buffer, "%s", big.c_str()), 1023u);
  EXPECT_EQ(area.buffer[1023], '\0');
  EXPECT_EQ(std::string(area.guard, sizeof area.guard), std::string(16, 'G'));
}

TEST(LogFormat, PercentInArgumentsIsWrittenAsIs) {
  char buffer[64];
  Format(buffer, sizeof buffer, "Downloading...%s", "42%");
  EXPECT_STREQ(buffer, "Downloading...42%");
  EXPECT_EQ(Format(buffer, 1, "abc"), 0u);
}

}  // namespace
}  // namespace q760
