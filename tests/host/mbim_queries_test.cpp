#include "module/mbim_queries.h"

#include <gtest/gtest.h>

namespace q760 {
namespace {

TEST(MbimQueries, CommandsCarryExactlyTheirBytes) {
  EXPECT_EQ(MbimWarmUpCommand(), std::string("ATi8", 4));
  EXPECT_EQ(MbimCoreDumpOffCommand(), std::string("AT+GTSET=\"swcoredump\",0\0", 24));
  EXPECT_EQ(MbimModelCommand(), std::string("AT+GMM\0", 7));
  EXPECT_EQ(MbimImeiCommand(), std::string("AT+CGSN?\0", 9));
  EXPECT_EQ(MbimVersionCommand(L"T290"), std::string("AT+gtpkgver", 11));
  EXPECT_EQ(MbimVersionCommand(L"Q760-ABC"), std::string("ATi8", 4));
  EXPECT_EQ(MbimVersionCommand(L""), std::string("ATi8", 4));
  EXPECT_EQ(MbimVersionCommandEx(), std::string("ati8\r\n", 6));
}

TEST(MbimQueries, ModelReplyIsCutByItsShape) {
  const struct {
    const wchar_t* reply;
    const wchar_t* moduleId;
  } cases[] = {
      {L"AT+GMM\r\nQ760-1\r\n\r\nOK\r\n", L"Q760-1\r\n\r\nOK"},  // LF..last CR
      {L"\r\nQ760\r\n", L"Q760"},
      {L"+GMM: \"T290\",\"x\"\r\nOK\r\n", L"T290"},
      {L"+GMM: \"T290\"\r\nOK\r\n", L""},  // no comma after the item
      {L"", L""},
      {L"Q760", L""},  // no line marks
  };
  for (const auto& c : cases) EXPECT_EQ(ModuleIdFromMbimReply(c.reply), c.moduleId) << "reply index";
}

}  // namespace
}  // namespace q760
