// The elevated run's default owner: whatever the owner policy made it at
// logon (the administrator's own SID under "object creator", Administrators
// otherwise), the run makes it Administrators before it makes anything, so
// the administrator's unelevated processes hold no owner's rights over a
// file the run (or a child of it) made.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <vector>

#include "support/handles.h"
#include "testkit/user_security.h"
#include "trust/token_reading.h"

namespace q760 {
namespace {

using testkit::GrantedAccess;
using testkit::TestToken;

std::vector<BYTE> TokenPart(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  DWORD needed = 0;
  ::GetTokenInformation(token, kind, nullptr, 0, &needed);
  std::vector<BYTE> data(needed);
  if (needed == 0 || !::GetTokenInformation(token, kind, data.data(), needed, &needed)) data.clear();
  return data;
}

std::vector<BYTE> SidCopy(PSID sid) {
  const auto* first = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(first, first + ::GetLengthSid(sid));
}

std::vector<BYTE> DefaultOwnerOf(HANDLE process) {
  UniqueHandle token;
  if (!::OpenProcessToken(process, TOKEN_QUERY, token.put())) return {};
  const std::vector<BYTE> owner = TokenPart(token.get(), TokenOwner);
  return owner.empty() ? owner : SidCopy(reinterpret_cast<const TOKEN_OWNER*>(owner.data())->Owner);
}

std::vector<BYTE> OwnUser() {
  UniqueHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
  const std::vector<BYTE> user = TokenPart(token.get(), TokenUser);
  return user.empty() ? user : SidCopy(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
}

std::vector<BYTE> Administrators() {
  std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid.data(), &size)) return {};
  sid.resize(size);
  return sid;
}

// What the owner policy gives the token at logon, set on this process's own.
bool SetDefaultOwner(std::vector<BYTE> sid) {
  UniqueHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_DEFAULT, token.put())) return false;
  TOKEN_OWNER owner{sid.data()};
  return ::SetTokenInformation(token.get(), TokenOwner, &owner, sizeof owner) != FALSE;
}

// A file the run makes in its work folder: the folder's inheritable entries,
// and as its owner the making token's default owner.
ACCESS_MASK UnelevatedAccessToAFileOwnedBy(std::vector<BYTE> owner) {
  PSECURITY_DESCRIPTOR folder = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
                                                              SDDL_REVISION_1, &folder, nullptr)) {
    return ~0u;
  }
  UniqueLocalMemory folderHeld(folder);
  PSECURITY_DESCRIPTOR inherited = testkit::InheritedDescriptor(folder, false);
  if (inherited == nullptr) return ~0u;
  UniqueLocalMemory inheritedHeld(inherited);
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ::GetSecurityDescriptorDacl(inherited, &present, &dacl, &defaulted);
  SECURITY_DESCRIPTOR file;
  ::InitializeSecurityDescriptor(&file, SECURITY_DESCRIPTOR_REVISION);
  ::SetSecurityDescriptorOwner(&file, owner.data(), FALSE);
  ::SetSecurityDescriptorGroup(&file, owner.data(), FALSE);
  ::SetSecurityDescriptorDacl(&file, TRUE, dacl, FALSE);
  GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
  ACCESS_MASK granted = 0;
  if (!GrantedAccess(&file, TestToken::AdministratorsDenyOnly, mapping, granted)) {
    ADD_FAILURE() << "AccessCheck failed, error " << ::GetLastError();
    return ~0u;
  }
  return granted;
}

// Why the owner matters: a file the run made in its work folder (the
// folder's inherited entries; the making token's default owner as owner).
// Owned by the administrator's own SID, as under the "object creator"
// policy, it lets the administrator's unelevated token read and rewrite its
// DACL; owned by Administrators, nothing.
TEST(DefaultOwner, AFileOwnedByTheAdministratorsSidIsOpenToItsUnelevatedToken) {
  const std::vector<BYTE> user = OwnUser();
  ASSERT_FALSE(user.empty());
  EXPECT_EQ(UnelevatedAccessToAFileOwnedBy(user) & (READ_CONTROL | WRITE_DAC), READ_CONTROL | WRITE_DAC);
  EXPECT_EQ(UnelevatedAccessToAFileOwnedBy(Administrators()), 0u);
}

// Whatever the owner policy gave the token at logon (set on this process's
// own: the user's SID, then Administrators), the run's step leaves
// Administrators as its default owner, and a child (a vendor tool, say)
// gets a copy of the token, owner and all.
TEST(DefaultOwner, TheRunMakesAdministratorsItsDefaultOwnerUnderEitherPolicy) {
  const std::vector<BYTE> user = OwnUser();
  const std::vector<BYTE> administrators = Administrators();
  ASSERT_FALSE(user.empty());
  ASSERT_FALSE(administrators.empty());
  if (!SetDefaultOwner(user)) {
    GTEST_SKIP() << "this system cannot set a token's default owner (Wine 8 implements no "
                    "SetTokenInformation(TokenOwner)), error " << ::GetLastError();
  }
  struct Policy {
    const char* name;
    std::vector<BYTE> owner;
  };
  for (const Policy& policy : {Policy{"object creator", user}, Policy{"Administrators group", administrators}}) {
    SCOPED_TRACE(policy.name);
    ASSERT_TRUE(SetDefaultOwner(policy.owner));
    ASSERT_EQ(DefaultOwnerOf(::GetCurrentProcess()), policy.owner);
    ASSERT_TRUE(MakeAdministratorsTheDefaultOwner()) << ::GetLastError();
    EXPECT_EQ(DefaultOwnerOf(::GetCurrentProcess()), administrators);
    EXPECT_EQ(UnelevatedAccessToAFileOwnedBy(DefaultOwnerOf(::GetCurrentProcess())), 0u);

    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring interpreter = std::wstring(system) + L"\\cmd.exe";
    wchar_t command[] = L"cmd.exe /c exit 0";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(::CreateProcessW(interpreter.c_str(), command, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                                 nullptr, &startup, &child));
    UniqueHandle process(child.hProcess), thread(child.hThread);
    EXPECT_EQ(DefaultOwnerOf(process.get()), administrators);
    ::TerminateProcess(process.get(), 0);
  }
}

}  // namespace
}  // namespace q760
