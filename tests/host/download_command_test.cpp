#include "flashing/download_command.h"

#include <gtest/gtest.h>

#include <string>

namespace q760 {
namespace {

TEST(DownloadCommandLine, OptionsThenThePathQuotedOnlyWhenItHoldsABlank) {
  const struct {
    std::wstring path;
    std::wstring expected;
  } cases[] = {
      {L"C:\\Users\\ann\\AppData\\Local\\Temp\\vmrDrivertemp\\DownLoadsw.fls",
       L"  --boot-timeout 30000   -c USB1  C:\\Users\\ann\\AppData\\Local\\Temp\\vmrDrivertemp\\DownLoadsw.fls"},
      {L"C:\\Users\\Ann Lee\\AppData\\Local\\Temp\\vmrDrivertemp\\DownLoadsw.fls",
       L"  --boot-timeout 30000   -c USB1  \"C:\\Users\\Ann Lee\\AppData\\Local\\Temp\\vmrDrivertemp\\DownLoadsw.fls\""},
  };
  for (const auto& c : cases) {
    std::wstring line;
    ASSERT_TRUE(BuildDownloadCommandLine(c.path, line));
    EXPECT_EQ(line, c.expected);
  }
}

TEST(DownloadCommandLine, LongestPathThatFitsAndOneCharacterMore) {
  const std::wstring options = kDownloadToolOptions;
  ASSERT_EQ(options.size(), 34u);
  const std::wstring fits(kDownloadCommandLineMax - options.size(), L'a');
  std::wstring line = L"untouched";
  ASSERT_TRUE(BuildDownloadCommandLine(fits, line));
  EXPECT_EQ(line.size(), 259u);
  line = L"untouched";
  EXPECT_FALSE(BuildDownloadCommandLine(fits + L"a", line));
  EXPECT_EQ(line, L"untouched");
  // The quotes count: a path with a blank that fits only without them fails.
  EXPECT_FALSE(BuildDownloadCommandLine(L"a " + std::wstring(fits.size() - 2, L'a'), line));
  EXPECT_TRUE(BuildDownloadCommandLine(L"a " + std::wstring(fits.size() - 4, L'a'), line));
  EXPECT_EQ(line.size(), 259u);
}

}  // namespace
}  // namespace q760
