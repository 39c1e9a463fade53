#include "support/environment_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "support/app_log.h"
#include "testkit/test_paths.h"
#include "trust/token_reading.h"

namespace q760 {
namespace {

std::vector<std::string> LogLines() { return testkit::ReadLogMessages(L"C:\\q760_envtest\\app.log"); }

// A constructed token group list, laid out as GetTokenInformation lays it
// out: the TOKEN_GROUPS array first, the SIDs behind it, pointers into the
// caller's own buffer.
struct FakeGroups {
  std::vector<std::vector<BYTE>> sids;
  std::vector<DWORD> attributes;
  int calls = 0;
  bool failHard = false;

  DWORD Size() const {
    DWORD size = offsetof(TOKEN_GROUPS, Groups) + static_cast<DWORD>(sids.size() * sizeof(SID_AND_ATTRIBUTES));
    for (const auto& sid : sids) size += static_cast<DWORD>(sid.size());
    return size;
  }
  void WriteInto(BYTE* buffer) const {
    auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buffer);
    groups->GroupCount = static_cast<DWORD>(sids.size());
    BYTE* next = buffer + offsetof(TOKEN_GROUPS, Groups) + sids.size() * sizeof(SID_AND_ATTRIBUTES);
    for (size_t i = 0; i < sids.size(); ++i) {
      memcpy(next, sids[i].data(), sids[i].size());
      groups->Groups[i].Sid = next;
      groups->Groups[i].Attributes = attributes[i];
      next += sids[i].size();
    }
  }
};

FakeGroups* g_fake = nullptr;

BOOL WINAPI FakeQuery(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID buffer, DWORD size, PDWORD needed) {
  if (kind == TokenUser) return ::GetTokenInformation(token, kind, buffer, size, needed);
  ++g_fake->calls;
  if (kind != TokenGroups || g_fake->failHard) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *needed = g_fake->Size();
  if (buffer == nullptr || size < *needed) {
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  g_fake->WriteInto(static_cast<BYTE*>(buffer));
  return TRUE;
}

std::vector<BYTE> Sid(BYTE authority, std::vector<DWORD> subs) {
  std::vector<BYTE> sid{1, static_cast<BYTE>(subs.size()), 0, 0, 0, 0, 0, authority};
  for (DWORD s : subs)
    for (int i = 0; i < 4; ++i) sid.push_back(static_cast<BYTE>(s >> (8 * i)));
  return sid;
}

class EnvironmentChecks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    AppLog::Instance().SetPath("C:\\q760_envtest\\app.log");
    AppLog::Instance().Enable(true);
  }
  void SetUp() override {
    g_fake = &fake_;
    mark_ = LogLines().size();
  }
  std::vector<std::string> NewLogLines() {
    const auto all = LogLines();
    return std::vector<std::string>(all.begin() + std::min(mark_, all.size()), all.end());
  }
  // A domain account's token: a hundred domain groups, well over 1024 bytes.
  void FillWithDomainGroups() {
    for (DWORD rid = 1000; rid < 1100; ++rid) {
      fake_.sids.push_back(Sid(5, {21, 3623811015u, 3361044348u, 30300820u, rid}));
      fake_.attributes.push_back(SE_GROUP_ENABLED | SE_GROUP_MANDATORY);
    }
  }
  FakeGroups fake_;
  size_t mark_ = 0;
};

TEST_F(EnvironmentChecks, WinesOwnTokenIsElevatedAndItsRestrictedCopyIsNot) {
  EXPECT_EQ(ReadTokenKind().kind, TokenKind::Elevated);
  EXPECT_EQ(ReadTokenKind().failure, nullptr);
  // Administrators disabled by CreateRestrictedToken, as UAC's filtered
  // token has it: listed for deny-only use, while the token still reports
  // itself as a full one.
  HANDLE own = nullptr;
  ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_ALL_ACCESS, &own));
  BYTE admins[SECURITY_MAX_SID_SIZE];
  DWORD adminsSize = sizeof admins;
  ASSERT_TRUE(::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &adminsSize));
  SID_AND_ATTRIBUTES disable{admins, 0};
  HANDLE restricted = nullptr;
  ASSERT_TRUE(::CreateRestrictedToken(own, 0, 1, &disable, 0, nullptr, 0, nullptr, &restricted));
  EXPECT_EQ(ReadTokenKindOf(restricted).kind, TokenKind::UnelevatedAdministrator);
  ::CloseHandle(restricted);
  ::CloseHandle(own);
  EXPECT_TRUE(NewLogLines().empty());  // read before the log exists: nothing is logged
}

TEST_F(EnvironmentChecks, LongGroupListDecidesByTheAdministratorsAttributes) {
  FillWithDomainGroups();
  fake_.sids.push_back(Sid(5, {32, 544}));
  fake_.attributes.push_back(SE_GROUP_USE_FOR_DENY_ONLY);  // an unelevated administrator
  ASSERT_GT(fake_.Size(), 1024u);
  EXPECT_EQ(ReadTokenKind(FakeQuery).kind, TokenKind::UnelevatedAdministrator);
  fake_.attributes.back() = SE_GROUP_ENABLED | SE_GROUP_MANDATORY | SE_GROUP_OWNER;
  EXPECT_EQ(ReadTokenKind(FakeQuery).kind, TokenKind::Elevated);
  fake_.sids.back() = Sid(5, {32, 545});  // Users
  EXPECT_EQ(ReadTokenKind(FakeQuery).kind, TokenKind::StandardUser);
}

TEST_F(EnvironmentChecks, FailingQueryNamesItsLineAndCountsAsStandardUser) {
  fake_.failHard = true;
  const TokenReading reading = ReadTokenKind(FakeQuery);
  EXPECT_EQ(reading.kind, TokenKind::StandardUser);
  EXPECT_STREQ(reading.failure, "GetTokenInformation return FALSE");
}

TEST_F(EnvironmentChecks, OsVersionFromTheProcessBlockMatchesTheSystem) {
  // RtlGetVersion tells the truth whatever the manifest says; the block
  // must agree with it.
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  ASSERT_NE(rtlGetVersion, nullptr);
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_EQ(rtlGetVersion(&info), 0);
  DWORD major = 0, minor = 0;
  ReadOsVersionFromPeb(major, minor);
  EXPECT_EQ(major, info.dwMajorVersion);
  EXPECT_EQ(minor, info.dwMinorVersion);
  EXPECT_EQ(GetOsType(), 2);  // the suite's prefix reports Windows 10
  EXPECT_TRUE(IsNativeWindows64());
}

}  // namespace
}  // namespace q760
