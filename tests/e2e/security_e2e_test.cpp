// What an elevated run makes and finds on disk and in the session, against
// the real program: the protected folders it writes, a log that was made a
// link to another file beforehand, a single-instance name taken first by an
// unprivileged process. docs/SECURITY.md says what Wine cannot show.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testkit/e2e_machine.h"
#include "testkit/process_runner.h"
#include "testkit/test_paths.h"
#include "testkit/tool_processes.h"
#include "testkit/user_security.h"
#include "testkit/window_driver.h"

namespace q760::testkit {
namespace {

constexpr const wchar_t* kCaption = L"Q760_FWUpdateTool_v1.0.0.11";
constexpr int kCancelButton = 1016;
const std::string kBanner = "---------------log start------------------";

bool Is(PSID sid, WELL_KNOWN_SID_TYPE type) { return ::IsWellKnownSid(sid, type) != FALSE; }

// The folder's DACL as the system reports it. Wine keeps no DACL on files
// and folders: it reports one made from the Unix mode bits, where anything
// granted to Everyone shows as an entry for Everyone. So what can be seen
// here is that nobody but SYSTEM, Administrators and the owner is granted
// anything beyond reading; on Windows the protected DACL itself is read back.
void ExpectOnlyAdministratorsMayWrite(const std::wstring& folder) {
  SCOPED_TRACE(std::string(folder.begin(), folder.end()));
  HANDLE handle = ::CreateFileW(folder.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  ::CloseHandle(handle);
  ASSERT_NE(dacl, nullptr);
  constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                       FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                       GENERIC_ALL;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    ASSERT_TRUE(::GetAce(dacl, i, reinterpret_cast<void**>(&header)));
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
    PSID sid = &ace->SidStart;
    EXPECT_FALSE(Is(sid, WinWorldSid)) << "an entry for Everyone";
    EXPECT_FALSE(Is(sid, WinAuthenticatedUserSid)) << "an entry for Authenticated Users";
    if (Is(sid, WinLocalSystemSid) || Is(sid, WinBuiltinAdministratorsSid) || ::EqualSid(sid, owner)) continue;
    EXPECT_EQ(ace->Mask & kWriteRights, 0u) << "write rights for another account";
  }
  ::LocalFree(descriptor);
}

TEST(SecurityE2E, FoldersAreProtectedDuringTheRun) {
  AttachSimpleModule();
  ChildProcess product;
  HWND window = StartProductWindow(product, L"-log");
  ASSERT_NE(window, nullptr);  // waiting at the warning
  ExpectOnlyAdministratorsMayWrite(L"C:\\CorvaneLog");
  ExpectOnlyAdministratorsMayWrite(ProductWorkFolder());
  PressButton(window, kCancelButton);
  EXPECT_EQ(product.Wait(30000), 10);
}

// A folder where the work folder goes that is held open by another process
// for good: it is not the program's own (Wine reports every folder as the
// user's), so nothing in it is touched; the run works in a folder of its
// own beside it.
TEST(SecurityE2E, AHeldFolderWhereTheWorkFolderGoesIsLeftAsItIs) {
  AttachSimpleModule();
  const std::wstring folder = ProductWorkFolder();
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(folder + L"\\earlier.txt", "left over"));
  HANDLE held = ::CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ChildProcess product;
  HWND window = StartProductWindow(product, L"-log", 120000);
  ASSERT_NE(window, nullptr);
  PressButton(window, kCancelButton);
  EXPECT_EQ(product.Wait(30000), 10);
  ::CloseHandle(held);
  EXPECT_EQ(NamesInFolder(folder), (std::vector<std::wstring>{L"earlier.txt"}));
  EXPECT_EQ(ReadFileBytes(folder + L"\\earlier.txt"), "left over");
  const auto lines = ReadLogMessages(AppLogPath());
  const std::string line = "Work folder " + std::string(folder.begin(), folder.end()) +
                           "\\ is owned by another account; it is left as it is, and this run works in ";
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(line, 0) == 0; }), 1)
      << ::testing::PrintToString(lines);
}

// The program's log made beforehand as a second name of another file: the
// run appends nothing to that file, and goes on as without a log.
TEST(SecurityE2E, LogMadeAHardLinkToAnotherFileLeavesThatFileAlone) {
  AttachSimpleModule();
  ASSERT_TRUE(::CreateDirectoryW(L"C:\\CorvaneLog", nullptr));
  const std::wstring victim = L"C:\\q760_victim.ini";
  ASSERT_TRUE(WriteFileBytes(victim, "[settings]\r\nkeep=1\r\n"));
  ASSERT_TRUE(::CreateHardLinkW(AppLogPath().c_str(), victim.c_str(), nullptr));
  ChildProcess product;
  HWND window = StartProductWindow(product, L"-log");
  ASSERT_NE(window, nullptr);
  PressButton(window, kCancelButton);
  EXPECT_EQ(product.Wait(30000), 10);
  EXPECT_EQ(ReadFileBytes(victim), "[settings]\r\nkeep=1\r\n");
}

// Anyone may create the single-instance name in the session first; a mutex
// that Administrators or SYSTEM do not own is not a running copy.
TEST(SecurityE2E, MutexMadeFirstByAnotherProcessDoesNotStopTheRun) {
  AttachSimpleModule();
  // Owned by the user, as a non-elevated process of the user makes it.
  UserOwnedSecurity security(L"D:(A;;GA;;;WD)");
  ASSERT_TRUE(security.Valid());
  HANDLE squatter = ::CreateMutexW(security.Attributes(), TRUE, L"CFlashOneKeyMFCApp");
  ASSERT_NE(squatter, nullptr);

  ChildProcess product;
  HWND window = StartProductWindow(product, L"-log");
  ASSERT_NE(window, nullptr);
  PressButton(window, kCancelButton);
  EXPECT_EQ(product.Wait(30000), 10);
  ::CloseHandle(squatter);
  const auto lines = ReadLogMessages(AppLogPath());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1],
            "Mutex CFlashOneKeyMFCApp exists but is owned by neither Administrators nor SYSTEM: not a running copy, "
            "going on.");
  EXPECT_EQ(lines.back(), "Click the cancel button,exit=10.");
}

std::vector<std::wstring> MovedAsideLogFolders() {
  std::vector<std::wstring> moved;
  for (const std::wstring& name : NamesInFolder(L"C:\\")) {
    if (name.rfind(L"CorvaneLog-moved-", 0) == 0) moved.push_back(name);
  }
  return moved;
}

// Normal mode asks for elevation once, through "runas"; Wine's elevation
// hands back the same token, so that copy ends with 3 without asking again,
// and so does the first. The unattended modes end with 3 at once. Neither
// writes a work folder nor makes a log folder; with a log folder there
// already (Wine lets the user write into it) each line shows who did what.
TEST(SecurityE2E, UnelevatedAdministratorAsksOnceInNormalModeAndWritesNothing) {
  AttachSimpleModule();
  const std::string starting =
      "Current user is an administrator, but this run is not elevated: starting it again elevated.";
  struct Case {
    const wchar_t* arguments;
    std::vector<std::string> lines;  // when the log folder is there
  };
  const Case cases[] = {
      {L"-log",
       {kBanner, starting, kBanner,
        "[error]Started through the elevation prompt, but this run is still not elevated. exit=3",
        "The elevated copy ended with 3."}},
      {L"-ForFactory -log",
       {kBanner, "CommandLine arg is -ForFactory ,The tool is for Test !",
        "[error]Current user is an administrator, but this run is not elevated. exit=3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments, c.arguments + wcslen(c.arguments)));
    ClearProductLogs();
    EXPECT_EQ(RunProductUnelevated(c.arguments, 60000), 3);
    EXPECT_FALSE(FileExists(L"C:\\CorvaneLog"));
    EXPECT_FALSE(FileExists(ProductWorkFolder()));

    ASSERT_TRUE(::CreateDirectoryW(L"C:\\CorvaneLog", nullptr));
    EXPECT_EQ(RunProductUnelevated(c.arguments, 60000), 3);
    EXPECT_EQ(ReadLogMessages(AppLogPath()), c.lines);
    EXPECT_FALSE(FileExists(ProductWorkFolder()));
    EXPECT_TRUE(MovedAsideLogFolders().empty()) << "an unelevated run claimed the log folder";
  }
}

// A log folder another party left (Wine shows every folder as the user's;
// this one also lets everyone write) is kept, moved aside with what it
// holds, and the run logs into a new one, saying so.
TEST(SecurityE2E, ForeignLogFolderIsMovedAsideAndTheRunLogsIntoANewOne) {
  AttachSimpleModule();
  UserOwnedSecurity security(L"D:(A;OICI;FA;;;WD)");
  ASSERT_TRUE(security.Valid());
  ASSERT_TRUE(::CreateDirectoryW(L"C:\\CorvaneLog", security.Attributes()));
  ASSERT_TRUE(WriteFileBytes(AppLogPath(), "planted\r\n"));
  ChildProcess product;
  HWND window = StartProductWindow(product, L"-log");
  ASSERT_NE(window, nullptr);
  PressButton(window, kCancelButton);
  EXPECT_EQ(product.Wait(30000), 10);

  const auto moved = MovedAsideLogFolders();
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(ReadFileBytes(L"C:\\" + moved[0] + L"\\Q760_FWUpdateTool.log"), "planted\r\n");
  const auto lines = ReadLogMessages(AppLogPath());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], kBanner);
  EXPECT_EQ(lines[1], "Log folder C:\\CorvaneLog is owned by another account; it was moved aside to C:\\" +
                          std::string(moved[0].begin(), moved[0].end()) + " and this run logs into a new one.");
  EXPECT_EQ(lines.back(), "Click the cancel button,exit=10.");
}

}  // namespace
}  // namespace q760::testkit
