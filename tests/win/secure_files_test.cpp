#include "trust/secure_files.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "trust/held_file.h"
#include "testkit/test_paths.h"

namespace q760 {
namespace {

// The descriptor handed to CreateDirectoryW, as the system reads it. (Wine
// keeps no DACL on files and folders, so this is where it can be checked.)
TEST(ProtectedSecurity, ProtectedDaclWithFullControlForSystemAndAdministratorsOnly) {
  ProtectedSecurity security(FolderAccess::AdministratorsOnly);
  ASSERT_NE(security.Attributes(), nullptr);
  PSECURITY_DESCRIPTOR descriptor = security.Attributes()->lpSecurityDescriptor;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_NE(control & SE_DACL_PROTECTED, 0);
  wchar_t* text = nullptr;
  ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                     DACL_SECURITY_INFORMATION, &text, nullptr));
  EXPECT_STREQ(text, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
  ::LocalFree(text);
}

// Both ways of making a protected folder: it must be made here, never an
// existing one taken over. The open one comes back held against renaming.
TEST(ProtectedSecurity, CreateDirectoryMustMakeTheFolderItself) {
  using Make = NewFolder (*)(const std::wstring&, DWORD*);
  const Make plain = [](const std::wstring& path, DWORD* error) {
    return CreateProtectedFolder(path, FolderAccess::AdministratorsOnly, error);
  };
  const Make open = [](const std::wstring& path, DWORD* error) {
    UniqueFileHandle folder;
    const NewFolder made = CreateProtectedFolderOpen(path, FolderAccess::AdministratorsOnly, folder, error);
    EXPECT_EQ(made == NewFolder::Created, static_cast<bool>(folder));
    if (folder) {
      const std::wstring bare = path.substr(0, path.find_last_not_of(L'\\') + 1);
      EXPECT_FALSE(::MoveFileExW(bare.c_str(), (bare + L".moved").c_str(), 0)) << "renamed while held";
      EXPECT_TRUE(testkit::WriteFileBytes(bare + L"\\inside.bin", "x")) << "the folder is still usable";
    }
    return made;
  };
  const std::pair<Make, const wchar_t*> cases[] = {{plain, L"C:\\q760_protected"}, {open, L"C:\\q760_held_new\\"}};
  for (const auto& [make, folder] : cases) {
    SCOPED_TRACE(std::string(folder, folder + std::wcslen(folder)));
    EXPECT_EQ(make(folder, nullptr), NewFolder::Created);
    DWORD error = 0;
    EXPECT_EQ(make(folder, &error), NewFolder::AlreadyExists);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(make(L"C:\\q760_no_parent\\below", &error), NewFolder::Failed);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  }
}

// Windows' own access check, with impersonation tokens, against the work
// folder's descriptor and the one a file made in it inherits. (Wine keeps
// no DACL on files, so the descriptors are checked here, not on disk.)
// The elevated token may do what the run needs; a token whose Administrators
// is for deny only (an administrator's unelevated start) and one without
// any group may not write, delete, or change the DACL or the owner.
class TokenForCheck {
 public:
  // `disableGroups`: 0 none, 1 Administrators only, 2 every group.
  explicit TokenForCheck(int disableGroups) {
    UniqueHandle process;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ALL_ACCESS, process.put())) return;
    UniqueHandle primary;
    std::vector<unsigned char> groupsBuffer;
    std::vector<SID_AND_ATTRIBUTES> disabled;
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size);
    if (disableGroups == 1) disabled.push_back({administrators, 0});
    if (disableGroups == 2) {
      DWORD needed = 0;
      ::GetTokenInformation(process.get(), TokenGroups, nullptr, 0, &needed);
      groupsBuffer.resize(needed);
      if (!::GetTokenInformation(process.get(), TokenGroups, groupsBuffer.data(), needed, &needed)) return;
      const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(groupsBuffer.data());
      for (DWORD i = 0; i < groups->GroupCount; ++i) {
        if ((groups->Groups[i].Attributes & (SE_GROUP_LOGON_ID | SE_GROUP_INTEGRITY)) == 0) {
          disabled.push_back({groups->Groups[i].Sid, 0});
        }
      }
    }
    if (disabled.empty()) {
      if (!::DuplicateTokenEx(process.get(), TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenImpersonation,
                              token_.put())) {
        token_.reset();
      }
      return;
    }
    if (!::CreateRestrictedToken(process.get(), 0, static_cast<DWORD>(disabled.size()), disabled.data(), 0, nullptr,
                                 0, nullptr, primary.put())) {
      return;
    }
    if (!::DuplicateTokenEx(primary.get(), TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenImpersonation,
                            token_.put())) {
      token_.reset();
    }
  }
  HANDLE get() const { return token_.get(); }

 private:
  UniqueHandle token_;
};

// Whether `token` is granted `wanted` on `descriptor` as on a file object.
bool Granted(HANDLE token, PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK wanted) {
  GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
  ::MapGenericMask(&wanted, &mapping);
  PRIVILEGE_SET privileges{};
  DWORD privilegesSize = sizeof privileges;
  DWORD granted = 0;
  BOOL status = FALSE;
  if (!::AccessCheck(descriptor, token, wanted, &mapping, &privileges, &privilegesSize, &granted, &status)) {
    ADD_FAILURE() << "AccessCheck failed, error " << ::GetLastError();
    return false;
  }
  return status != FALSE;
}

TEST(ProtectedSecurity, WorkFolderAndItsFilesAdmitOnlyAnElevatedToken) {
  ProtectedSecurity security(FolderAccess::AdministratorsOnly);
  ASSERT_NE(security.Attributes(), nullptr);
  PSECURITY_DESCRIPTOR folder = security.Attributes()->lpSecurityDescriptor;
  // The owner is part of what is checked: an owner may always change the
  // DACL, so it must not be left to the token (whose default a policy can
  // make the user).
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  ASSERT_TRUE(::GetSecurityDescriptorOwner(folder, &owner, &defaulted));
  ASSERT_NE(owner, nullptr) << "the owner is left to the token";
  EXPECT_TRUE(::IsWellKnownSid(owner, WinBuiltinAdministratorsSid));

  // AccessCheck wants a primary group too; it grants nothing.
  wchar_t* text = nullptr;
  ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(
      folder, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr));
  std::wstring sddl = text;
  ::LocalFree(text);
  sddl.insert(sddl.find(L"D:"), L"G:SY");
  PSECURITY_DESCRIPTOR checkedFolder = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &checkedFolder,
                                                                     nullptr));
  UniqueLocalMemory heldFolder(checkedFolder);
  // What a file made in the folder gets: each entry the folder hands to
  // files, inherited, and nothing else (Wine does not compute inheritance
  // itself, so the rule is applied here to the folder's own text).
  std::wstring fileSddl = sddl;
  fileSddl.replace(fileSddl.find(L"D:P"), 3, L"D:AI");
  for (size_t at = fileSddl.find(L";OICI;"); at != std::wstring::npos; at = fileSddl.find(L";OICI;")) {
    fileSddl.replace(at, 6, L";ID;");
  }
  PSECURITY_DESCRIPTOR file = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(fileSddl.c_str(), SDDL_REVISION_1, &file,
                                                                     nullptr));
  UniqueLocalMemory heldFile(file);
  TokenForCheck elevated(0);
  ASSERT_NE(elevated.get(), nullptr);

  const ACCESS_MASK runNeedsOnFolder[] = {FILE_LIST_DIRECTORY, FILE_ADD_FILE, FILE_ADD_SUBDIRECTORY, FILE_TRAVERSE,
                                          FILE_DELETE_CHILD, DELETE, READ_CONTROL};
  const ACCESS_MASK runNeedsOnFile[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_EXECUTE, DELETE, FILE_WRITE_ATTRIBUTES};
  const ACCESS_MASK othersMayNot[] = {FILE_WRITE_DATA, FILE_APPEND_DATA, DELETE, FILE_DELETE_CHILD, WRITE_DAC,
                                      WRITE_OWNER};
  for (ACCESS_MASK wanted : runNeedsOnFolder) EXPECT_TRUE(Granted(elevated.get(), checkedFolder, wanted)) << wanted;
  for (ACCESS_MASK wanted : runNeedsOnFile) EXPECT_TRUE(Granted(elevated.get(), file, wanted)) << wanted;
  for (int disable : {1, 2}) {
    SCOPED_TRACE(disable == 1 ? "Administrators for deny only" : "without any group");
    TokenForCheck other(disable);
    ASSERT_NE(other.get(), nullptr);
    for (PSECURITY_DESCRIPTOR descriptor : {checkedFolder, file}) {
      for (ACCESS_MASK wanted : othersMayNot) EXPECT_FALSE(Granted(other.get(), descriptor, wanted)) << wanted;
    }
  }
}

// A file the program is about to run is compared with the bytes it wrote
// and held: while held it can be run and read, but not changed, renamed,
// replaced or deleted.
TEST(HeldFile, IdenticalFileIsHeldAgainstEverySwapButStillRuns) {
  wchar_t system[MAX_PATH] = {};
  ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::string bytes = testkit::ReadFileBytes(std::wstring(system) + L"\\cmd.exe");
  ASSERT_FALSE(bytes.empty());
  ::CreateDirectoryW(L"C:\\q760_held", nullptr);
  const std::wstring tool = L"C:\\q760_held\\tool.exe";
  ASSERT_TRUE(testkit::WriteFileBytes(tool, bytes));
  UniqueFileHandle folder = OpenFolderNoFollow(L"C:\\q760_held", FILE_LIST_DIRECTORY | SYNCHRONIZE);
  ASSERT_TRUE(folder);

  {
    UniqueFileHandle held = HoldIfIdentical(folder.get(), L"tool.exe", bytes.data(), bytes.size());
    ASSERT_TRUE(held);
    EXPECT_EQ(::CreateFileW(tool.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_FALSE(::MoveFileExW(tool.c_str(), L"C:\\q760_held\\moved.exe", 0));
    EXPECT_FALSE(::DeleteFileW(tool.c_str()));
    EXPECT_FALSE(::CopyFileW(L"C:\\windows\\system32\\notepad.exe", tool.c_str(), FALSE));
    // The child itself still starts from it.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring line = L"tool.exe /c exit 7";
    ASSERT_TRUE(::CreateProcessW(tool.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                 nullptr, &startup, &process));
    ::WaitForSingleObject(process.hProcess, 30000);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    EXPECT_EQ(code, 7u);
  }
  EXPECT_EQ(testkit::ReadFileBytes(tool), bytes);

  // One byte changed, or one byte more: not held.
  std::string changed = bytes;
  changed[changed.size() / 2] ^= 1;
  EXPECT_FALSE(HoldIfIdentical(folder.get(), L"tool.exe", changed.data(), changed.size()));
  EXPECT_FALSE(HoldIfIdentical(folder.get(), L"tool.exe", (bytes + "x").data(), bytes.size() + 1));
  EXPECT_FALSE(HoldIfIdentical(folder.get(), L"missing.exe", bytes.data(), bytes.size()));
  // Open for writing elsewhere: it could change after the check.
  UniqueFileHandle writer(::CreateFileW(tool.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(writer);
  EXPECT_FALSE(HoldIfIdentical(folder.get(), L"tool.exe", bytes.data(), bytes.size()));
}

}  // namespace
}  // namespace q760
