/*
 * Drives VerifySchedule with a simulated clock, so thirty seconds of checks run without sleeping.
 * Next answers whether to wait, check or give up at a given time and remembers the second it last
 * checked in; SleepMs then tells how far to move the clock.
 */
#include "flashing/verify_schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace q760 {
namespace {

// Walks the schedule the way the verification thread does: sleeps as told,
// checks when told, and takes `checkCostMs` for each check.
std::vector<uint32_t> CheckTimes(uint32_t checkCostMs, uint32_t* gaveUpAt = nullptr) {
  VerifySchedule schedule;
  std::vector<uint32_t> checks;
  uint32_t now = 0;
  // Bounds the walk, so a schedule that keeps answering Check or sleeps 0 ms fails the test
  // instead of hanging it.
  for (int guard = 0; guard < 10000; ++guard) {
    switch (schedule.Next(now)) {
      case VerifySchedule::Step::GiveUp:
        if (gaveUpAt != nullptr) *gaveUpAt = now;
        return checks;
      case VerifySchedule::Step::Check:
        checks.push_back(now);
        now += checkCostMs;
        break;
      case VerifySchedule::Step::Wait:
        now += schedule.SleepMs(now);
        break;
    }
  }
  ADD_FAILURE() << "the schedule never gave up";
  return checks;
}

TEST(VerifySchedule, OneCheckPerWholeSecondFromSecondThreeUntil30000) {
  uint32_t gaveUpAt = 0;
  const auto checks = CheckTimes(0, &gaveUpAt);
  ASSERT_EQ(checks.size(), 28u);
  EXPECT_EQ(checks.front(), 3001u);
  // checks[1] is at 4000 and checks[27] at 30000; only the first falls 1 ms after its whole
  // second.
  for (size_t i = 1; i < checks.size(); ++i) EXPECT_EQ(checks[i], (i + 3) * 1000) << i;
  EXPECT_EQ(checks.back(), 30000u);
  EXPECT_EQ(gaveUpAt, 30001u);
}

TEST(VerifySchedule, ASlowCheckSkipsTheSecondsItTook) {
  const auto checks = CheckTimes(2500);
  ASSERT_FALSE(checks.empty());
  EXPECT_EQ(checks[0], 3001u);
  // 3001 + 2500 = 5501, which is already in second 5, so the check is due at once.
  EXPECT_EQ(checks[1], 5501u);  // second 4 passed during the first check
  for (size_t i = 1; i < checks.size(); ++i) EXPECT_GT(checks[i] / 1000, checks[i - 1] / 1000);
  EXPECT_LE(checks.back(), 30000u);
}

TEST(VerifySchedule, BoundariesAndRepeatedQuestions) {
  VerifySchedule schedule;
  EXPECT_EQ(schedule.Next(0), VerifySchedule::Step::Wait);
  EXPECT_EQ(schedule.Next(3000), VerifySchedule::Step::Wait);
  EXPECT_EQ(schedule.SleepMs(3000), 1u);
  EXPECT_EQ(schedule.Next(3999), VerifySchedule::Step::Check);
  // Second 3 was used up by the check just before, so the same time now waits 1 ms for 4000.
  EXPECT_EQ(schedule.Next(3999), VerifySchedule::Step::Wait);
  EXPECT_EQ(schedule.SleepMs(3999), 1u);
  EXPECT_EQ(schedule.Next(4000), VerifySchedule::Step::Check);
  EXPECT_EQ(schedule.SleepMs(4000), 1000u);
  EXPECT_EQ(schedule.Next(30000), VerifySchedule::Step::Check);
  EXPECT_EQ(schedule.SleepMs(30000), 1u);
  EXPECT_EQ(schedule.Next(30001), VerifySchedule::Step::GiveUp);
  // A late first look (a stalled thread) still checks once, then gives up.
  VerifySchedule late;
  EXPECT_EQ(late.Next(12345), VerifySchedule::Step::Check);
  EXPECT_EQ(late.Next(4000000000u), VerifySchedule::Step::GiveUp);
}

}  // namespace
}  // namespace q760
