#include "trust/instance_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace q760 {
namespace {

using L = RunLockState;
using M = NamedMutexState;
constexpr StartRole kFirst = StartRole::First;
constexpr StartRole kSecond = StartRole::Second;

// Who is second: the lock, the named mutex and its owner, for elevated and
// unelevated starts, the "-startup" handshake among them.
TEST(StartRoleRule, Table) {
  struct Case {
    const char* what;
    bool elevated;
    bool startup;
    L lock;
    M mutex;
    StartRole expected;
  };
  const Case cases[] = {
      {"elevated, neither", true, false, L::Taken, M::Created, kFirst},
      {"elevated, lock held by another", true, false, L::HeldByAnother, M::Failed, kSecond},
      {"elevated, lock held, mutex made", true, false, L::HeldByAnother, M::Created, kSecond},
      {"elevated, an earlier release holds the mutex", true, false, L::Taken, M::OwnedByAdministrators, kSecond},
      {"elevated, squatter's mutex", true, false, L::Taken, M::OwnedByOther, kFirst},
      {"elevated, mutex shut to us", true, false, L::Taken, M::NotOpened, kFirst},
      {"elevated, mutex failed", true, false, L::Taken, M::Failed, kFirst},
      {"elevated, no lock, squatter", true, false, L::NotTaken, M::OwnedByOther, kFirst},
      {"elevated, no lock, earlier release", true, false, L::NotTaken, M::OwnedByAdministrators, kSecond},
      {"elevated handshake, lock held", true, true, L::HeldByAnother, M::Failed, kSecond},
      {"elevated handshake, squatter", true, true, L::Taken, M::OwnedByOther, kFirst},
      {"elevated handshake, neither", true, true, L::Taken, M::Created, kFirst},
      {"unelevated, a copy's mutex", false, false, L::NotTried, M::OwnedByAdministrators, kFirst},
      {"unelevated, mutex shut to us", false, false, L::NotTried, M::NotOpened, kFirst},
      {"unelevated, neither", false, false, L::NotTried, M::Created, kFirst},
      {"unelevated handshake, a copy's mutex", false, true, L::NotTried, M::OwnedByAdministrators, kSecond},
      {"unelevated handshake, mutex shut to us", false, true, L::NotTried, M::NotOpened, kSecond},
      {"unelevated handshake, anyone's mutex", false, true, L::NotTried, M::OwnedByOther, kSecond},
      {"unelevated handshake, none", false, true, L::NotTried, M::Created, kFirst},
      {"unelevated handshake, mutex failed", false, true, L::NotTried, M::Failed, kFirst},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecideStartRole(c.elevated, c.startup, c.lock, c.mutex), c.expected) << c.what;
  }
}

// A start that goes on says what it found, and an unelevated one never says
// it looked for a running copy.
TEST(StartRoleRule, MutexLineSaysWhatWasFound) {
  EXPECT_EQ(NamedMutexLine(true, M::Created), nullptr);
  EXPECT_EQ(NamedMutexLine(false, M::Created), nullptr);
  EXPECT_STREQ(NamedMutexLine(true, M::OwnedByOther),
               "Mutex %ws exists but is owned by neither Administrators nor SYSTEM: not a running copy, going on.");
  for (M mutex : {M::OwnedByAdministrators, M::OwnedByOther, M::NotOpened}) {
    const char* line = NamedMutexLine(false, mutex);
    ASSERT_NE(line, nullptr);
    const std::string text = line;
    EXPECT_NE(text.find("not elevated"), std::string::npos) << text;
    EXPECT_EQ(text.find("running copy"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace q760
