// The run lock: the descriptor of its private namespace and of the lock
// itself judged as Windows with UAC would judge them (AccessCheck with the
// three tokens), and the lock as this system has it: Wine 8 has no private
// namespaces, so here the stand-in mutex is taken, held per thread, and
// refused when a party other than Administrators or SYSTEM made it first.
#include "trust/run_lock.h"

#include <gtest/gtest.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <thread>

#include "testkit/user_security.h"

namespace q760 {
namespace {

using testkit::TestToken;

ACCESS_MASK Granted(PSECURITY_DESCRIPTOR descriptor, TestToken token, const GENERIC_MAPPING& mapping) {
  ACCESS_MASK granted = 0;
  EXPECT_TRUE(testkit::GrantedAccess(descriptor, token, mapping, granted)) << "token " << static_cast<int>(token);
  return granted;
}

// The object manager's directory rights (a private namespace is a
// directory object).
constexpr ACCESS_MASK kDirectoryQuery = 0x0001, kDirectoryTraverse = 0x0002, kDirectoryCreateObject = 0x0004,
                      kDirectoryCreateSubdirectory = 0x0008;
constexpr ACCESS_MASK kDirectoryAllAccess = STANDARD_RIGHTS_REQUIRED | 0x000F;
const GENERIC_MAPPING kDirectoryMapping{STANDARD_RIGHTS_READ | kDirectoryQuery | kDirectoryTraverse,
                                        STANDARD_RIGHTS_WRITE | kDirectoryCreateObject | kDirectoryCreateSubdirectory,
                                        STANDARD_RIGHTS_EXECUTE | kDirectoryQuery | kDirectoryTraverse,
                                        kDirectoryAllAccess};
const GENERIC_MAPPING kMutexMapping{STANDARD_RIGHTS_READ | MUTANT_QUERY_STATE, STANDARD_RIGHTS_WRITE,
                                    STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE, MUTANT_ALL_ACCESS};

// Only the elevated token may open the namespace or the lock in it at all:
// an administrator's unelevated process and a standard user get nothing,
// so they can neither hold the lock first nor wait on it.
TEST(RunLock, NamespaceAndLockAdmitOnlyAnElevatedToken) {
  // AccessCheck wants a primary group as well.
  std::wstring sddl = kRunLockSddl;
  sddl.insert(sddl.find(L"D:"), L"G:SY");
  PSECURITY_DESCRIPTOR raw = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &raw, nullptr));
  struct Object {
    const char* what;
    const GENERIC_MAPPING& mapping;
    ACCESS_MASK needed;
  };
  for (const Object& object : {Object{"private namespace", kDirectoryMapping,
                                      kDirectoryQuery | kDirectoryTraverse | kDirectoryCreateObject},
                               Object{"lock", kMutexMapping, SYNCHRONIZE | MUTANT_QUERY_STATE}}) {
    SCOPED_TRACE(object.what);
    EXPECT_EQ(Granted(raw, TestToken::Elevated, object.mapping) & object.needed, object.needed);
    EXPECT_EQ(Granted(raw, TestToken::AdministratorsDenyOnly, object.mapping), 0u);
    EXPECT_EQ(Granted(raw, TestToken::WithoutAdministrators, object.mapping), 0u);
  }
  ::LocalFree(raw);
}

RunLockResult TakeOnAThreadOfItsOwn() {
  RunLockResult result;
  std::thread([&] { result = TakeRunLock(); }).join();
  return result;
}

// A stand-in made first by anyone but Administrators or SYSTEM is no lock;
// the program's own is held by one thread at a time, and one whose holder
// ended without giving it back is taken again.
TEST(RunLock, StandInIsHeldByOneAndNeverTheSquattersLock) {
  const bool namespaces = ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CreatePrivateNamespaceW") != nullptr;
  if (namespaces) GTEST_SKIP() << "this system has private namespaces: the stand-in is not used";

  testkit::UserOwnedSecurity security(L"D:(A;;GA;;;WD)");
  ASSERT_TRUE(security.Valid());
  HANDLE squatter = ::CreateMutexW(security.Attributes(), FALSE, kRunLockStandInName);
  ASSERT_NE(squatter, nullptr);
  const RunLockResult refused = TakeOnAThreadOfItsOwn();
  EXPECT_EQ(refused.state, RunLockState::NotTaken);
  EXPECT_FALSE(refused.privateNamespace);
  ASSERT_NE(refused.why, nullptr);
  EXPECT_STREQ(refused.why, "a mutex of its name is owned by neither Administrators nor SYSTEM");
  ::CloseHandle(squatter);

  // Taken by a thread that then ends: abandoned, and taken again.
  EXPECT_EQ(TakeOnAThreadOfItsOwn().state, RunLockState::Taken);
  EXPECT_EQ(TakeRunLock().state, RunLockState::Taken);
  // Held by this thread now: anyone else finds it held.
  EXPECT_EQ(TakeOnAThreadOfItsOwn().state, RunLockState::HeldByAnother);
  HANDLE lock = ::OpenMutexW(READ_CONTROL | SYNCHRONIZE, FALSE, kRunLockStandInName);
  ASSERT_NE(lock, nullptr);
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetSecurityInfo(lock, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                              &descriptor),
            ERROR_SUCCESS);
  EXPECT_TRUE(owner != nullptr && ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) << "owner set explicitly";
  ::LocalFree(descriptor);
  ::CloseHandle(lock);
}

}  // namespace
}  // namespace q760
