#include "support/environment_rules.h"

#include <gtest/gtest.h>

#include "trust/token_kind.h"

namespace q760 {
namespace {

TEST(OsTypeRule, SumOfMajorAndMinor) {
  struct Case {
    uint32_t major, minor;
    int expected;
  };
  const Case cases[] = {
      {5, 1, kOsOlderThanWindows7},   // XP
      {6, 0, kOsOlderThanWindows7},   // Vista
      {5, 2, kOsWindows7},            // Server 2003 sums to 7 as well
      {6, 1, kOsWindows7},            // 7
      {6, 2, kOsWindows8OrLater},     // 8
      {6, 3, kOsWindows8OrLater},     // 8.1
      {10, 0, kOsWindows8OrLater},    // 10 and 11
      {0, 0, kOsOlderThanWindows7},   // an unreadable block reads as old, never as new
      {0xFFFFFFFFu, 8, kOsWindows8OrLater},  // no wrap-around into "old"
  };
  for (const Case& c : cases)
    EXPECT_EQ(OsTypeFromVersion(c.major, c.minor), c.expected) << c.major << "." << c.minor;
}

SidBytes Sid(uint8_t authority, std::vector<uint32_t> subs) {
  SidBytes sid{1, static_cast<uint8_t>(subs.size()), 0, 0, 0, 0, 0, authority};
  for (uint32_t s : subs)
    for (int i = 0; i < 4; ++i) sid.push_back(static_cast<uint8_t>(s >> (8 * i)));
  return sid;
}

TEST(TokenKindRule, AdministratorsEntryAndItsAttributesDecide) {
  const SidBytes admins = AdministratorsSidBytes();
  EXPECT_EQ(admins, Sid(5, {32, 544}));
  EXPECT_EQ(LocalSystemSidBytes(), Sid(5, {18}));
  const SidBytes user = Sid(5, {21, 1111, 2222, 3333, 1001});
  const SidBytes users = Sid(5, {32, 545});
  // Same sub-authorities under another authority, and a longer SID that
  // starts like Administrators: neither is the group.
  const SidBytes otherAuthority = Sid(4, {32, 544});
  const SidBytes longer = Sid(5, {32, 544, 1});
  SidBytes prefix = admins;
  prefix.pop_back();
  constexpr uint32_t kMandatory = 0x1, kOwner = 0x8, kDefault = 0x2;
  const uint32_t full = kMandatory | kDefault | kGroupEnabled | kOwner;  // 0xF, an elevated token
  const uint32_t filtered = kMandatory | kOwner | kGroupUseForDenyOnly;  // 0x19, the same user unelevated

  struct Case {
    const char* what;
    SidBytes user;
    std::vector<TokenGroupEntry> groups;
    TokenKind expected;
  };
  const Case cases[] = {
      {"elevated administrator", user, {{users, kGroupEnabled}, {admins, full}}, TokenKind::Elevated},
      {"unelevated administrator", user, {{users, kGroupEnabled}, {admins, filtered}},
       TokenKind::UnelevatedAdministrator},
      {"deny-only wins over enabled", user, {{admins, full | kGroupUseForDenyOnly}}, TokenKind::UnelevatedAdministrator},
      {"listed but not enabled", user, {{admins, kMandatory}}, TokenKind::UnelevatedAdministrator},
      {"standard user", user, {{users, kGroupEnabled}}, TokenKind::StandardUser},
      {"no groups", user, {}, TokenKind::StandardUser},
      {"look-alikes of Administrators", user,
       {{otherAuthority, full}, {longer, full}, {prefix, full}}, TokenKind::StandardUser},
      {"LocalSystem, whatever its groups", LocalSystemSidBytes(), {{admins, filtered}}, TokenKind::Elevated},
      {"LocalSystem without Administrators", LocalSystemSidBytes(), {}, TokenKind::Elevated},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyToken(c.user, c.groups), c.expected) << c.what;

  // A domain account's token easily lists a hundred groups; the one that
  // counts may be the last.
  std::vector<TokenGroupEntry> many;
  for (uint32_t rid = 1000; rid < 1100; ++rid) many.push_back({Sid(5, {21, 1111, 2222, 3333, rid}), kGroupEnabled});
  EXPECT_EQ(ClassifyToken(user, many), TokenKind::StandardUser);
  many.push_back({admins, filtered});
  EXPECT_EQ(ClassifyToken(user, many), TokenKind::UnelevatedAdministrator);
}

TEST(AcCheckDecision, Table) {
  struct Case {
    bool queryOk;
    uint8_t status;
    std::optional<unsigned> battery;
    bool timerActive;
    AcCheckOutcome expected;
  };
  const std::optional<unsigned> none;
  //                                  ok     onAc   enable notice battery timer
  const Case cases[] = {
      {true, 1, none, false, {true, true, false, false, false, false}},  // on AC at the first Next: nothing to show
      {true, 1, none, true, {true, true, true, false, false, false}},    // AC back while the timer runs: Next again
      {true, 0, none, false, {false, false, false, true, false, true}},  // on battery: notice, timer started once
      {true, 0, none, true, {false, false, false, true, false, false}},  // still on battery: no new timer
      {true, 255, none, false, {false, false, false, true, false, true}},  // unknown counts as missing
      {true, 2, none, true, {false, false, false, true, false, false}},
      {false, 1, none, false, {false, false, false, false, false, false}},  // failed reading: nothing shown
      {false, 0, none, true, {false, false, false, false, false, false}},
      {false, 1, 5u, false, {false, false, false, false, false, false}},
      // The battery: 10 % or more, or on AC power it holds the update back.
      {true, 1, 10u, false, {true, true, false, false, false, false}},
      {true, 1, 100u, true, {true, true, true, false, false, false}},
      {true, 1, 9u, false, {false, true, false, true, true, true}},
      {true, 1, 0u, true, {false, true, false, true, true, false}},
      // Neither adapter nor charge: the adapter's notice, which is what helps.
      {true, 0, 5u, false, {false, false, false, true, false, true}},
      {true, 0, 50u, true, {false, false, false, true, false, false}},
  };
  for (const Case& c : cases) {
    const AcCheckOutcome got = DecideAcCheck(c.queryOk, c.status, c.battery, c.timerActive);
    SCOPED_TRACE(testing::Message() << c.queryOk << "/" << int{c.status} << "/" << (c.battery ? int(*c.battery) : -1)
                                    << "/" << c.timerActive);
    EXPECT_EQ(got.powerOk, c.expected.powerOk);
    EXPECT_EQ(got.onAcPower, c.expected.onAcPower);
    EXPECT_EQ(got.enableNext, c.expected.enableNext);
    EXPECT_EQ(got.showNotice, c.expected.showNotice);
    EXPECT_EQ(got.batteryLow, c.expected.batteryLow);
    EXPECT_EQ(got.startTimer, c.expected.startTimer);
  }
}

// Only a battery whose level Windows reports counts; no battery, or an
// unknown level, leaves the decision to the adapter.
TEST(AcCheckDecision, ReportedBatteryLevel) {
  EXPECT_EQ(ReportedBatteryLevel(0, 5), 5u);     // neither high nor low nor charging
  EXPECT_EQ(ReportedBatteryLevel(2 | 8, 9), 9u);  // low, charging
  EXPECT_EQ(ReportedBatteryLevel(1, 100), 100u);
  EXPECT_EQ(ReportedBatteryLevel(4, 0), 0u);  // critical
  EXPECT_EQ(ReportedBatteryLevel(128, 5), std::nullopt);      // no system battery
  EXPECT_EQ(ReportedBatteryLevel(128 | 8, 50), std::nullopt);
  EXPECT_EQ(ReportedBatteryLevel(255, 5), std::nullopt);      // unknown status
  EXPECT_EQ(ReportedBatteryLevel(0, 255), std::nullopt);      // unknown level
  EXPECT_EQ(ReportedBatteryLevel(0, 101), std::nullopt);
}

}  // namespace
}  // namespace q760
