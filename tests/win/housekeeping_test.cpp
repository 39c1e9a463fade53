#include "support/housekeeping.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/app_log.h"
#include "testkit/test_paths.h"
#include "testkit/tool_processes.h"
#include "trust/running_copies.h"

namespace q760 {
namespace {

void MakeFile(const std::wstring& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, "x", 1, &written, nullptr);
  ::CloseHandle(file);
}

bool Exists(const std::wstring& path) { return testkit::FileExists(path); }

class Housekeeping : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    AppLog::Instance().SetPath("C:\\q760_hk\\log.txt");
    AppLog::Instance().Enable(true);
  }
  void SetUp() override { mark_ = testkit::ReadLogMessages(kLog).size(); }
  // The log records written since this test began.
  std::vector<std::string> NewLines() const {
    auto lines = testkit::ReadLogMessages(kLog);
    return std::vector<std::string>(lines.begin() + static_cast<long>(mark_), lines.end());
  }
  static constexpr const wchar_t* kLog = L"C:\\q760_hk\\log.txt";
  size_t mark_ = 0;
};

TEST_F(Housekeeping, DeletesNestedFoldersWithReadOnlyAndHiddenFiles) {
  const std::wstring root = L"C:\\q760_hk\\work";
  ::CreateDirectoryW(root.c_str(), nullptr);
  ::CreateDirectoryW((root + L"\\sub").c_str(), nullptr);
  ::CreateDirectoryW((root + L"\\sub\\deeper").c_str(), nullptr);
  MakeFile(root + L"\\a.bin", FILE_ATTRIBUTE_READONLY);
  MakeFile(root + L"\\sub\\b.bin", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  MakeFile(root + L"\\sub\\deeper\\c.bin", FILE_ATTRIBUTE_READONLY);

  EXPECT_TRUE(DeleteDirectory(root));
  EXPECT_FALSE(Exists(root));
  // Sub-folders first, each with its own pair of lines.
  EXPECT_EQ(NewLines(), (std::vector<std::string>{"DeleteDirectory Enter", "DeleteDirectory Enter",
                                                   "DeleteDirectory Enter", "DeleteDirectory Done",
                                                   "DeleteDirectory Done", "DeleteDirectory Done"}));
}

TEST_F(Housekeeping, FileHeldOpenKeepsItsFolderAndEveryFolderAbove) {
  const std::wstring root = L"C:\\q760_hk\\held";
  ::CreateDirectoryW(root.c_str(), nullptr);
  ::CreateDirectoryW((root + L"\\inner").c_str(), nullptr);
  MakeFile(root + L"\\inner\\busy.bin");
  MakeFile(root + L"\\free.bin");
  HANDLE busy = ::CreateFileW((root + L"\\inner\\busy.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  ASSERT_NE(busy, INVALID_HANDLE_VALUE);

  EXPECT_FALSE(DeleteDirectory(root));
  ::CloseHandle(busy);
  EXPECT_TRUE(Exists(root + L"\\inner\\busy.bin"));
  EXPECT_FALSE(Exists(root + L"\\free.bin"));
  const auto lines = NewLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], " Cannot delete folder C:\\q760_hk\\held\\inner!");
  EXPECT_EQ(lines[3], " Cannot delete folder C:\\q760_hk\\held!");
}

// A scanner reading a new file holds it with every kind of sharing: the file
// is marked for deletion at once but keeps its name until the scanner lets
// go, and its folder is not empty until then. The folder still goes once it
// is, without a failure line.
TEST_F(Housekeeping, FolderWhoseFileAScannerStillReadsStillGoes) {
  const std::wstring root = L"C:\\q760_hk\\scanned";
  ::CreateDirectoryW(root.c_str(), nullptr);
  MakeFile(root + L"\\tool.exe");
  HANDLE scanner = ::CreateFileW((root + L"\\tool.exe").c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
  ASSERT_NE(scanner, INVALID_HANDLE_VALUE);
  std::thread letGo([&] {
    ::Sleep(1000);
    ::CloseHandle(scanner);
  });
  const bool removed = DeleteDirectory(root);
  letGo.join();
  EXPECT_TRUE(removed);
  EXPECT_FALSE(Exists(root));
  EXPECT_EQ(NewLines(), (std::vector<std::string>{"DeleteDirectory Enter", "DeleteDirectory Done"}));
}

// A child that has just ended can still hold the folder as its current
// folder for a moment (without delete sharing): the folder goes once it
// lets go, without a failure line.
TEST_F(Housekeeping, FolderThatIsAChildsCurrentFolderForAMomentStillGoes) {
  const std::wstring root = L"C:\\q760_hk\\current";
  ::CreateDirectoryW(root.c_str(), nullptr);
  MakeFile(root + L"\\tool.exe");
  std::wstring sleeper = testkit::FromUnixPath(Q760_TESTKIT_SLEEPER);
  std::wstring line = L"\"" + sleeper + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(::CreateProcessW(sleeper.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, root.c_str(),
                               &startup, &info));
  ::CloseHandle(info.hThread);
  ::Sleep(300);  // settled in its current folder
  std::thread letGo([&] {
    ::Sleep(1000);
    ::TerminateProcess(info.hProcess, 0);
  });
  const bool removed = DeleteDirectory(root);
  letGo.join();
  ::CloseHandle(info.hProcess);
  EXPECT_TRUE(removed);
  EXPECT_FALSE(Exists(root));
  EXPECT_EQ(NewLines(), (std::vector<std::string>{"DeleteDirectory Enter", "DeleteDirectory Done"}));
}

TEST_F(Housekeeping, MissingFolderIsReportedNotCreated) {
  EXPECT_FALSE(DeleteDirectory(L"C:\\q760_hk\\never"));
  EXPECT_EQ(NewLines(), (std::vector<std::string>{"DeleteDirectory Enter", " Cannot delete folder C:\\q760_hk\\never!"}));
}

// Only leftovers of this program's runs: their image lies in the work folder.
TEST_F(Housekeeping, KillProcessByNameEndsOnlyTheFirstOfTheWorkFolderAndIgnoresCase) {
  auto elsewhere = testkit::StartIdleProcessNamed(L"DownloadTool.exe");
  auto one = testkit::StartIdleProcessNamed(L"DownloadTool.exe", testkit::ProductWorkFolder());
  auto two = testkit::StartIdleProcessNamed(L"DownloadTool.exe", testkit::ProductWorkFolder());
  ASSERT_TRUE(elsewhere && one && two);
  EXPECT_TRUE(KillProcessByName(L"DOWNLOADTOOL.EXE"));
  ::Sleep(500);
  EXPECT_EQ(testkit::CountProcessesNamed(L"DownloadTool.exe"), 2);
  EXPECT_NE(one->Running(), two->Running());
  EXPECT_TRUE(KillProcessByName(L"DownloadTool.exe"));
  EXPECT_FALSE(KillProcessByName(L"DownloadTool.exe"));
  EXPECT_TRUE(elsewhere->Running());
  EXPECT_FALSE(KillProcessByName(L"NoSuchTool.exe"));
  EXPECT_TRUE(NewLines().empty());
}

// Stands in for the restart request so nothing is ever restarted.
UINT g_requestedFlags = 0;
int g_requests = 0;
BOOL WINAPI RecordRestart(UINT flags, DWORD) {
  g_requestedFlags = flags;
  ++g_requests;
  return TRUE;
}

TEST_F(Housekeeping, RestartWindowsEnablesTheShutdownPrivilegeAndAsks) {
  RestartWindows(true, RecordRestart);
  EXPECT_EQ(g_requests, 1);
  EXPECT_EQ(g_requestedFlags, static_cast<UINT>(EWX_REBOOT | EWX_FORCE));
  RestartWindows(false, RecordRestart);
  EXPECT_EQ(g_requestedFlags, static_cast<UINT>(EWX_REBOOT));
  EXPECT_EQ(NewLines(), (std::vector<std::string>{"RestartWindows enter, bForce=true!", "RestartWindows done!",
                                                   "RestartWindows enter, bForce=false!", "RestartWindows done!"}));
}

}  // namespace
}  // namespace q760
