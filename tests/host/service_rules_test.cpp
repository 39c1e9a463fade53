#include "support/service_rules.h"

#include <gtest/gtest.h>

namespace q760 {
namespace {

TEST(ServiceStopRules, PendingPollIsATenthOfTheHintWithinOneToTenSeconds) {
  const struct {
    uint32_t hint, poll;
  } cases[] = {{0, 1000}, {2000, 1000}, {10000, 1000}, {10009, 1000}, {15000, 1500},
               {50000, 5000}, {100000, 10000}, {600000, 10000}, {0xFFFFFFFFu, 10000}};
  for (const auto& c : cases) EXPECT_EQ(StopPendingPollMs(c.hint), c.poll) << c.hint;
}

TEST(ServiceStopRules, AfterOwnRequestTheHintIsKeptWithinTheLimit) {
  const struct {
    uint32_t hint, start, now, sleep;
  } cases[] = {
      {2000, 5000, 5000, 2000},               // as the service asks
      {0, 5000, 5000, 100},                   // never a query without pause
      {50000, 5000, 5000, 30001},             // ends just past the limit
      {0xFFFFFFFFu, 5000, 15000, 20001},      // INFINITE must not hold the exit
      {2000, 5000, 34000, 1001},
      {2000, 5000, 35000, 1},                 // the limit itself: one more query
      {2000, 5000, 35001, 0},                 // already past
      {50000, 0xFFFFF000u, 0x1000u, 21809},   // 8 s elapsed across the tick wrap
  };
  for (const auto& c : cases) EXPECT_EQ(StopRequestedPollMs(c.hint, c.start, c.now), c.sleep) << c.hint << " " << c.now;
}

TEST(ServiceStopRules, LimitIsMoreThanThirtySecondsAcrossTheTickWrap) {
  EXPECT_FALSE(StopLimitPassed(1000, 31000));
  EXPECT_TRUE(StopLimitPassed(1000, 31001));
  EXPECT_FALSE(StopLimitPassed(0xFFFFF000u, 0x1000u));       // 8 s across the wrap
  EXPECT_TRUE(StopLimitPassed(0xFFFFF000u, 30000u));         // 34 s across the wrap
}

TEST(ServiceExeFileName, QuotesAndArgumentsAreNotPartOfTheName) {
  const struct {
    const wchar_t* configured;
    const wchar_t* name;
  } cases[] = {
      {L"C:\\Corvane\\CorvaneFWupdateService.exe", L"corvanefwupdateservice.exe"},
      {L"\"C:\\Program Files\\Corvane\\CorvaneFWupdateService.exe\"", L"corvanefwupdateservice.exe"},
      {L"\"C:\\Program Files\\Corvane\\CorvaneFWupdateService.exe\" -run now", L"corvanefwupdateservice.exe"},
      {L"C:\\Corvane\\CorvaneFWupdateService.exe -run", L"corvanefwupdateservice.exe"},
      {L"C:\\Program Files\\Corvane\\CorvaneFWupdateService.EXE /x", L"corvanefwupdateservice.exe"},
      {L"  C:\\Corvane\\svc.exe", L"svc.exe"},
      {L"C:\\Corvane\\svc.exe\\other.exe", L"other.exe"},
      {L"C:\\Corvane\\svc -run", L"svc"},                        // no extension: up to the first blank
      {L"\"C:\\Corvane\\unterminated.exe", L"unterminated.exe"},
      {L"CorvaneFWupdateService.exe", L""},                      // no folder: nothing to match
      {L"\"CorvaneFWupdateService.exe\" -run", L""},
      {L"C:\\Corvane\\", L""},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(ServiceExeFileName(c.configured), c.name) << c.configured;
}

TEST(SelfDeleteParameters, RetriesTheQuotedPathUntilItIsGone) {
  EXPECT_EQ(SelfDeleteParameters(L"\"C:\\Program Files\\Corvane\\Q760_FWUpdateTool.exe\"", L"C:\\Windows\\system32"),
            L"/c for /l %i in (1,1,15) do (\"C:\\Windows\\system32\\ping.exe\" -n 3 127.0.0.1 >nul & "
            L"del /q \"C:\\Program Files\\Corvane\\Q760_FWUpdateTool.exe\" 2>nul & "
            L"if not exist \"C:\\Program Files\\Corvane\\Q760_FWUpdateTool.exe\" exit)");
}

TEST(SelfDeleteParameters, APathWithAPercentSignIsNeverHandedOver) {
  EXPECT_TRUE(InterpreterWouldExpand(L"C:\\Users\\x\\Downloads\\%COMSPEC%\\Q760_FWUpdateTool.exe"));
  EXPECT_TRUE(InterpreterWouldExpand(L"C:\\100%\\Q760_FWUpdateTool.exe"));
  EXPECT_FALSE(InterpreterWouldExpand(L"C:\\Program Files (x86)\\Corvane & Co\\Q760_FWUpdateTool.exe"));
}

}  // namespace
}  // namespace q760
