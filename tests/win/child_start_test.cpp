#include "trust/child_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/test_paths.h"

namespace q760 {
namespace {

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH] = {};
  ::GetSystemDirectoryW(folder, MAX_PATH);
  return folder;
}

// The system's command interpreter lists its environment into `output`.
StartedChild ListEnvironment(HANDLE output, const std::wstring& tempFolder) {
  ChildStart start;
  start.application = SystemFolder() + L"\\cmd.exe";
  start.commandLine = L"\"" + start.application + L"\" /c set";
  start.currentFolder = SystemFolder();
  start.tempFolder = tempFolder;
  start.output = output;
  return StartChild(start);
}

bool Inheritable(HANDLE handle) {
  DWORD flags = 0;
  return ::GetHandleInformation(handle, &flags) && (flags & HANDLE_FLAG_INHERIT) != 0;
}

TEST(ChildStart, TheChildGetsTheSystemsVariablesTheWindowsPathAndTheRunsTemp) {
  // What the user's processes carry, the program included.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"Q760_USER_VARIABLE", L"set by the user"));
  wchar_t path[8192] = {};
  ::GetEnvironmentVariableW(L"PATH", path, 8192);
  ASSERT_TRUE(::SetEnvironmentVariableW(L"PATH", (std::wstring(path) + L";C:\\q760_user_bin").c_str()));

  const std::wstring listing = L"C:\\q760_child_environment.txt";
  HANDLE output = ::CreateFileW(listing.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(output, INVALID_HANDLE_VALUE);
  StartedChild child = ListEnvironment(output, L"C:\\Temp\\vmrDrivertemp\\");
  ASSERT_TRUE(child.Started()) << child.error;
  // Inheritable for the start only.
  EXPECT_FALSE(Inheritable(output));
  ASSERT_EQ(::WaitForSingleObject(child.process.get(), 30000), WAIT_OBJECT_0);
  ::CloseHandle(output);

  std::string text = testkit::ReadFileBytes(listing);
  for (auto& c : text) c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
  wchar_t windows[MAX_PATH] = {};
  ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring wantedPath = L"path=" + SystemFolder() + L";" + windows + L";" + SystemFolder() + L"\\wbem\r\n";
  std::string wanted(wantedPath.begin(), wantedPath.end());
  for (auto& c : wanted) c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(text.find("\n" + wanted), std::string::npos) << text;
  EXPECT_NE(text.find("\ntemp=c:\\temp\\vmrdrivertemp\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\ntmp=c:\\temp\\vmrdrivertemp\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("systemroot="), std::string::npos) << text;
  EXPECT_EQ(text.find("q760_user"), std::string::npos) << text;
  ::SetEnvironmentVariableW(L"Q760_USER_VARIABLE", nullptr);
  ::SetEnvironmentVariableW(L"PATH", path);
}

// The processes in `job`.
std::vector<DWORD> JobProcesses(HANDLE job) {
  struct {
    JOBOBJECT_BASIC_PROCESS_ID_LIST list;
    ULONG_PTR more[15];
  } ids{};
  if (!::QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) return {};
  std::vector<DWORD> found;
  for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i) {
    found.push_back(static_cast<DWORD>(ids.list.ProcessIdList[i]));
  }
  return found;
}

// A child in a kill-on-close job: what it starts lands in the job too, and
// closing the job ends both.
TEST(ChildStart, AChildInItsJobTakesWhatItStartsAlongAndBothEndWithTheJob) {
  ChildStart start;
  start.application = SystemFolder() + L"\\cmd.exe";
  const std::wstring sleeper = testkit::FromUnixPath(Q760_TESTKIT_SLEEPER);
  start.commandLine = L"\"" + start.application + L"\" /c \"" + sleeper + L"\"";
  start.currentFolder = SystemFolder();
  start.inKillOnCloseJob = true;
  StartedChild child = StartChild(start);
  ASSERT_TRUE(child.Started()) << child.error;
  ASSERT_TRUE(child.job);
  BOOL inJob = FALSE;
  ASSERT_TRUE(::IsProcessInJob(child.process.get(), child.job.get(), &inJob));
  EXPECT_TRUE(inJob);

  std::vector<DWORD> processes;
  const ULONGLONG end = ::GetTickCount64() + 60000;
  while ((processes = JobProcesses(child.job.get())).size() < 2 && ::GetTickCount64() < end) ::Sleep(50);
  ASSERT_EQ(processes.size(), 2u) << "the interpreter and the program it started";
  std::vector<HANDLE> handles;
  for (DWORD id : processes) {
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, id);
    ASSERT_NE(process, nullptr) << id;
    handles.push_back(process);
  }

  child.job.reset();
  for (HANDLE process : handles) {
    EXPECT_EQ(::WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
    ::CloseHandle(process);
  }
}

}  // namespace
}  // namespace q760
