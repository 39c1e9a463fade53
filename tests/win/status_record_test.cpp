// The status record's key, judged by Windows' own access check with the
// three kinds of token that meet it (Wine enforces no registry DACL, but
// AccessCheck computes what Windows would grant).
#include "records/status_record.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include <vector>

namespace q760 {
namespace {

// Impersonation tokens: this process's own (elevated), the same with
// Administrators for deny-only use (an administrator's unelevated token),
// and that restricted further to Users and Everyone, which no
// Administrators entry can satisfy (as near as this machine builds a
// standard user's).
struct Tokens {
  UniqueHandle elevated, denyOnly, standardUser;
};

Tokens MakeTokens() {
  Tokens tokens;
  UniqueHandle own;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ALL_ACCESS, own.put())) return tokens;
  ::DuplicateToken(own.get(), SecurityImpersonation, tokens.elevated.put());
  BYTE administrators[SECURITY_MAX_SID_SIZE], users[SECURITY_MAX_SID_SIZE], everyone[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size);
  size = sizeof users;
  ::CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &size);
  size = sizeof everyone;
  ::CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size);
  SID_AND_ATTRIBUTES disable{administrators, 0};
  SID_AND_ATTRIBUTES restrict[] = {{users, 0}, {everyone, 0}};
  UniqueHandle restricted;
  if (::CreateRestrictedToken(own.get(), 0, 1, &disable, 0, nullptr, 0, nullptr, restricted.put())) {
    ::DuplicateToken(restricted.get(), SecurityImpersonation, tokens.denyOnly.put());
  }
  if (::CreateRestrictedToken(own.get(), 0, 1, &disable, 0, nullptr, 2, restrict, restricted.put())) {
    ::DuplicateToken(restricted.get(), SecurityImpersonation, tokens.standardUser.put());
  }
  return tokens;
}

std::vector<BYTE> DescriptorOf(HKEY key) {
  const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD size = 0;
  ::RegGetKeySecurity(key, what, nullptr, &size);
  std::vector<BYTE> descriptor(size);
  if (size == 0 || ::RegGetKeySecurity(key, what, descriptor.data(), &size) != ERROR_SUCCESS) descriptor.clear();
  return descriptor;
}

ACCESS_MASK Granted(std::vector<BYTE>& descriptor, HANDLE token) {
  GENERIC_MAPPING mapping{KEY_READ, KEY_WRITE, KEY_EXECUTE, KEY_ALL_ACCESS};
  PRIVILEGE_SET privileges{};
  DWORD privilegesSize = sizeof privileges;
  ACCESS_MASK granted = 0;
  BOOL status = FALSE;
  if (!::AccessCheck(descriptor.data(), token, MAXIMUM_ALLOWED, &mapping, &privileges, &privilegesSize, &granted,
                     &status) ||
      !status) {
    return 0;
  }
  return granted;
}

void DeleteRecordKey() {
  ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kStatusRecordKey, KEY_WOW64_64KEY, 0);
}

// Also a key that was there already with a DACL that let Users write: it
// gets the record's own.
TEST(StatusRecordKey, OnlySystemAndAdministratorsMayChangeItOthersRead) {
  const Tokens tokens = MakeTokens();
  ASSERT_TRUE(tokens.elevated && tokens.denyOnly && tokens.standardUser);
  for (const bool planted : {false, true}) {
    SCOPED_TRACE(planted ? "key there already, Users may write" : "new key");
    DeleteRecordKey();
    if (planted) {
      PSECURITY_DESCRIPTOR open = nullptr;
      ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;KA;;;BU)(A;OICI;KA;;;BA)",
                                                                       SDDL_REVISION_1, &open, nullptr));
      SECURITY_ATTRIBUTES attributes{sizeof attributes, open, FALSE};
      HKEY key = nullptr;
      ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kStatusRecordKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                                  &attributes, &key, nullptr),
                ERROR_SUCCESS);
      ::RegCloseKey(key);
      ::LocalFree(open);
    }
    LONG error = 0;
    UniqueRegistryKey key = OpenStatusRecordKey(KEY_READ | READ_CONTROL, &error);
    ASSERT_TRUE(key) << error;
    std::vector<BYTE> descriptor = DescriptorOf(key.get());
    ASSERT_FALSE(descriptor.empty());

    EXPECT_EQ(Granted(descriptor, tokens.elevated.get()) & KEY_ALL_ACCESS, static_cast<ACCESS_MASK>(KEY_ALL_ACCESS));
    for (HANDLE other : {tokens.denyOnly.get(), tokens.standardUser.get()}) {
      const ACCESS_MASK granted = Granted(descriptor, other);
      EXPECT_EQ(granted & KEY_READ, static_cast<ACCESS_MASK>(KEY_READ));
      EXPECT_EQ(granted & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE | WRITE_DAC | WRITE_OWNER), 0u)
          << std::hex << granted;
    }

    // The subkeys (the journal's) inherit it.
    HKEY sub = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(key.get(), L"Journal", 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &sub,
                                nullptr),
              ERROR_SUCCESS);
    std::vector<BYTE> subDescriptor = DescriptorOf(sub);
    ::RegCloseKey(sub);
    EXPECT_EQ(Granted(subDescriptor, tokens.denyOnly.get()) & (KEY_SET_VALUE | DELETE | WRITE_DAC), 0u);
    ::RegDeleteKeyExW(key.get(), L"Journal", KEY_WOW64_64KEY, 0);
  }
  DeleteRecordKey();
}

}  // namespace
}  // namespace q760
