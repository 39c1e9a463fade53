#include "module/function_rule.h"

#include <gtest/gtest.h>

namespace q760 {
namespace {

constexpr char kFull[] = "AT+CFUN?\r\r\n+CFUN: 1\r\n\r\nOK\r\n";  // with the echo
constexpr char kRadioOff[] = "\r\n+CFUN: 0\r\n\r\nOK\r\n";
constexpr char kFlight[] = "\r\n+CFUN: 4\r\n\r\nOK\r\n";
constexpr char kReady[] = "AT+CPIN?\r\r\n+CPIN: READY\r\n\r\nOK\r\n";
constexpr char kAsksPin[] = "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n";
constexpr char kNoSim[] = "\r\n+CME ERROR: 10\r\n";
constexpr char kError[] = "\r\nERROR\r\n";
constexpr char kMbimNoBuffer[] = "\r\nMbim Response but No Buffer\r\n";

TEST(FunctionRule, CommandsCarryExactlyTheirBytes) {
  EXPECT_EQ(SerialFunctionLevelCommand(), std::string("AT+CFUN?\r\n\0", 11));
  EXPECT_EQ(SerialSimStateCommand(), std::string("AT+CPIN?\r\n\0", 11));
  EXPECT_EQ(MbimFunctionLevelCommand(), std::string("AT+CFUN?\0", 9));
  EXPECT_EQ(MbimSimStateCommand(), std::string("AT+CPIN?\0", 9));
}

// The module's answers before the reset and after the verified flash, as
// they arrive, and what the run makes of them.
TEST(FunctionRule, WhatWasThereBeforeMustBeThereAfter) {
  const struct {
    FunctionReplies before;
    FunctionReplies after;
    FunctionReturn expected;
  } cases[] = {
      {{kFull, kReady}, {kFull, kReady}, FunctionReturn::Back},
      {{kFull, kReady}, {kRadioOff, kReady}, FunctionReturn::NotYet},      // radio off after the flash
      {{kFull, kReady}, {kFull, kNoSim}, FunctionReturn::NotYet},          // SIM no longer seen
      {{kFull, kReady}, {kFull, kAsksPin}, FunctionReturn::Back},          // a PIN asked for after the reset
      {{kFull, kReady}, {"", ""}, FunctionReturn::NotYet},                 // not answering yet
      {{kFull, kReady}, {kError, kError}, FunctionReturn::NotYet},
      {{kFull, kReady}, {kFlight, kReady}, FunctionReturn::NotYet},
      {{kFull, kNoSim}, {kFull, kNoSim}, FunctionReturn::Back},            // no SIM before: only the level
      {{kFull, kNoSim}, {kRadioOff, kReady}, FunctionReturn::NotYet},
      {{kFull, ""}, {kFull, ""}, FunctionReturn::Back},
      {{kFlight, kReady}, {kFlight, kReady}, FunctionReturn::Back},        // flight mode stays as it was
      {{kFlight, kReady}, {kRadioOff, kAsksPin}, FunctionReturn::Back},
      {{kFlight, kReady}, {kFlight, kNoSim}, FunctionReturn::NotYet},
      {{kRadioOff, kAsksPin}, {kFull, kReady}, FunctionReturn::Back},
      {{kFlight, kNoSim}, {"", ""}, FunctionReturn::NothingToCompare},
      {{"", ""}, {"", ""}, FunctionReturn::NothingToCompare},               // neither answered before
      {{kError, kError}, {kRadioOff, kNoSim}, FunctionReturn::NothingToCompare},
      {{kMbimNoBuffer, kMbimNoBuffer}, {kFull, kReady}, FunctionReturn::NothingToCompare},
      {{"", kReady}, {kRadioOff, kAsksPin}, FunctionReturn::Back},          // the level not answered before
      {{kFull, kReady}, {kMbimNoBuffer, kReady}, FunctionReturn::NotYet},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(CompareFunction(FunctionFrom(c.before), FunctionFrom(c.after)), c.expected) << "case " << i;
  }
}

TEST(FunctionRule, OnlyTheAnswerLineCounts) {
  const struct {
    const char* reply;
    std::optional<int> level;
  } levels[] = {
      {kFull, 1}, {kRadioOff, 0}, {kFlight, 4}, {"+CFUN:1", 1}, {"\r\n+CFUN: 1,0\r\nOK", 1},
      {"  +CFUN: 15\r\n", 15}, {"AT+CFUN?\r\r\nOK\r\n", std::nullopt},  // the echo is no answer
      {"+CFUN: \r\n", std::nullopt}, {"+CFUN: x\r\n", std::nullopt}, {"+CFUN: 1x\r\n", std::nullopt},
      {"+CFUN: 99999999999999999999\r\n", std::nullopt}, {"OK +CFUN: 1", std::nullopt},
      {kError, std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : levels) EXPECT_EQ(FunctionLevelIn(c.reply), c.level) << c.reply;
  EXPECT_EQ(FunctionLevelIn(std::string("\0\r\n+CFUN: 1\0garbage", 20)), 1);
  EXPECT_TRUE(SimSeenIn(kReady));
  EXPECT_TRUE(SimSeenIn(kAsksPin));
  EXPECT_TRUE(SimSeenIn("+CPIN: SIM PUK\r\n"));
  EXPECT_FALSE(SimSeenIn(kNoSim));
  EXPECT_FALSE(SimSeenIn("AT+CPIN?\r\r\nERROR\r\n"));
  EXPECT_FALSE(SimSeenIn(""));
  EXPECT_TRUE(SimSeenIn(std::string("\0+CPIN: READY", 13))) << "a zero byte ends a line, as a line end does";
}

TEST(FunctionRule, TheLogGetsTheAnswerInOneLine) {
  EXPECT_EQ(AnswerForLog(kFull, "+CFUN:"), "+CFUN: 1");
  EXPECT_EQ(AnswerForLog(kAsksPin, "+CPIN:"), "+CPIN: SIM PIN");
  EXPECT_EQ(AnswerForLog(std::string("AT+CPIN?\r\r\n+CME ERROR: 10\r\n"), "+CPIN:"), "+CME ERROR: 10");
  EXPECT_EQ(AnswerForLog("", "+CPIN:"), "no answer");
  EXPECT_EQ(AnswerForLog("\r\n\r\n", "+CPIN:"), "no answer");
  EXPECT_EQ(AnswerForLog("AT+CPIN?\r", "+CPIN:"), "no answer") << "only the echo came";
  EXPECT_EQ(AnswerForLog(kMbimNoBuffer, "+CFUN:"), "Mbim Response but No Buffer");
  EXPECT_EQ(AnswerForLog("a\x01\xFF%s\r\nb", "+CFUN:"), "a??%s b");
  EXPECT_EQ(AnswerForLog(std::string(500, 'x'), "+CFUN:").size(), 80u);
}

}  // namespace
}  // namespace q760
