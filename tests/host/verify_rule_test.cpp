/*
 * Checks on literal version texts when an update counts as verified and when it can be verified at
 * all.
 */
#include "flashing/verify_rule.h"

#include <gtest/gtest.h>

namespace q760 {
namespace {

TEST(VerifyRule, OnlyAReadVersionEqualToTheCarriedOneVerifies) {
  // The comparison is exact, so letter case and a trailing space both count. Two empty texts are
  // equal and still don't verify, which a plain comparison would get wrong.
  const struct {
    const wchar_t* module;
    const wchar_t* carried;
    bool verified;
  } cases[] = {
      {L"XY99.01.0200.07", L"XY99.01.0200.07", true},
      {L"", L"", false},  // neither could be read
      {L"", L"XY99.01.0200.07", false},
      {L"XY99.01.0200.07", L"", false},
      {L"xy99.01.0200.07", L"XY99.01.0200.07", false},
      {L"XY99.01.0200.07 ", L"XY99.01.0200.07", false},
      {L"XY99.01.0200.06", L"XY99.01.0200.07", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpdateVerified(c.module, c.carried), c.verified) << "module \"" << c.module << "\", carried \"" << c.carried << "\"";
  }
}

TEST(VerifyRule, AnUpdateIsVerifiableOnlyWithAKnownCarriedVersion) {
  EXPECT_FALSE(UpdateVerifiable(L""));
  EXPECT_TRUE(UpdateVerifiable(L"XY99.01.0200.07"));
}

}  // namespace
}  // namespace q760
