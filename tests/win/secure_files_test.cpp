#include "support/secure_files.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include <string>

#include "support/held_file.h"
#include "testkit/test_paths.h"

namespace q760 {
namespace {

// The descriptor handed to CreateDirectoryW, as the system reads it. (Wine
// keeps no DACL on files and folders, so this is where it can be checked.)
TEST(ProtectedSecurity, ProtectedDaclWithFullControlForSystemAndAdministratorsOnly) {
  struct Case {
    FolderAccess access;
    const wchar_t* dacl;
  };
  for (const Case& c : {Case{FolderAccess::AdministratorsOnly, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"},
                        Case{FolderAccess::UsersRead, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FR;;;BU)"}}) {
    ProtectedSecurity security(c.access);
    ASSERT_NE(security.Attributes(), nullptr);
    PSECURITY_DESCRIPTOR descriptor = security.Attributes()->lpSecurityDescriptor;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_NE(control & SE_DACL_PROTECTED, 0);
    wchar_t* text = nullptr;
    ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                       DACL_SECURITY_INFORMATION, &text, nullptr));
    EXPECT_STREQ(text, c.dacl);
    ::LocalFree(text);
  }
}

TEST(ProtectedSecurity, CreateDirectoryMustMakeTheFolderItself) {
  const std::wstring folder = L"C:\\q760_protected";
  EXPECT_EQ(CreateProtectedFolder(folder, FolderAccess::AdministratorsOnly), NewFolder::Created);
  DWORD error = 0;
  EXPECT_EQ(CreateProtectedFolder(folder, FolderAccess::AdministratorsOnly, &error), NewFolder::AlreadyExists);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(CreateProtectedFolder(L"C:\\q760_no_parent\\below", FolderAccess::AdministratorsOnly, &error),
            NewFolder::Failed);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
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

  {
    UniqueFileHandle held = HoldIfIdentical(tool, bytes.data(), bytes.size());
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
  EXPECT_FALSE(HoldIfIdentical(tool, changed.data(), changed.size()));
  EXPECT_FALSE(HoldIfIdentical(tool, (bytes + "x").data(), bytes.size() + 1));
  EXPECT_FALSE(HoldIfIdentical(L"C:\\q760_held\\missing.exe", bytes.data(), bytes.size()));
  // Open for writing elsewhere: it could change after the check.
  UniqueFileHandle writer(::CreateFileW(tool.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(writer);
  EXPECT_FALSE(HoldIfIdentical(tool, bytes.data(), bytes.size()));
}

}  // namespace
}  // namespace q760
