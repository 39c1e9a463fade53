// What the elevated run hands its children: the container tool, the driver
// installer (installation and removal) and the flash tool get the system's
// variables with a PATH of the Windows folders only and the work folder as
// TEMP and TMP (its real path, whatever path TEMP gave), and no handle of the
// run. A folder the user put on the user's PATH, and a handle the program
// itself inherited, reach none of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testkit/device_nodes.h"
#include "testkit/e2e_machine.h"
#include "testkit/process_runner.h"
#include "testkit/sim_module_control.h"
#include "testkit/standins/standin_settings.h"
#include "testkit/test_paths.h"

namespace q760::testkit {
namespace {

constexpr const wchar_t* kRecords = L"C:\\q760_children";
constexpr const wchar_t* kUserPathFolder = L"C:\\q760_user_path";

std::vector<std::string> RecordLines(const std::wstring& tool) {
  const std::string text = ReadFileBytes(std::wstring(kRecords) + L"\\" + tool + L".txt");
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::string Lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Starts `exe` with `commandLine`, inheriting `handle` (at the same value) and
// the test's own environment, as a parent would hand them on.
bool StartInheriting(const std::wstring& exe, std::wstring commandLine, HANDLE handle, PROCESS_INFORMATION& info) {
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> memory(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memory.data());
  if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return false;
  const bool listed =
      ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle, sizeof handle, nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.lpAttributeList = list;
  const bool started = listed && ::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                                  EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                                  &startup.StartupInfo, &info);
  ::DeleteProcThreadAttributeList(list);
  return started;
}

int RunToEnd(const std::wstring& exe, const std::wstring& arguments, HANDLE handle, DWORD timeoutMs) {
  PROCESS_INFORMATION info{};
  if (!StartInheriting(exe, L"\"" + exe + L"\" " + arguments, handle, info)) return -2;
  DWORD code = static_cast<DWORD>(-1);
  if (::WaitForSingleObject(info.hProcess, timeoutMs) == WAIT_OBJECT_0) ::GetExitCodeProcess(info.hProcess, &code);
  else ::TerminateProcess(info.hProcess, 255);
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return static_cast<int>(code);
}

TEST(ChildStartE2E, NoChildSeesTheUsersPathOrAnInheritedHandle) {
  NoCrashDebugger();
  AddDeviceNode(MakerModuleNode());
  AddDeviceNode(PcUiPortNode(L"VID_6B1D&PID_4A72", L"COM12"));
  SimModule module;
  ASSERT_TRUE(module.Start("set reset-silence never\nset flash-return 1000\n", L"COM12"));
  ASSERT_TRUE(standin::SetSetting(L"Q760_SIM_MODULE_DIR", module.Dir().c_str()));

  // A folder on the user's PATH: in HKCU\Environment, which the user's
  // unelevated processes may write, and so at the end of the PATH the user's
  // processes (the program included) get.
  ASSERT_TRUE(::CreateDirectoryW(kUserPathFolder, nullptr));
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, L"Environment", L"Path", REG_EXPAND_SZ, kUserPathFolder,
                              static_cast<DWORD>((wcslen(kUserPathFolder) + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  wchar_t path[8192] = {};
  ::GetEnvironmentVariableW(L"PATH", path, 8192);
  ASSERT_TRUE(::SetEnvironmentVariableW(L"PATH", (std::wstring(path) + L";" + kUserPathFolder).c_str()));

  // The sentinel: an inheritable handle the program inherits at the same value.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE sentinel = ::CreateFileW(standin::kSentinelFile, GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(sentinel, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(standin::SetSetting(L"Q760_SENTINEL_HANDLE",
                                  std::to_wstring(reinterpret_cast<ULONG_PTR>(sentinel)).c_str()));
  ASSERT_TRUE(::CreateDirectoryW(kRecords, nullptr));
  ASSERT_TRUE(standin::SetSetting(L"Q760_CHILD_RECORD_DIR", kRecords));

  // The records can tell: a stand-in started as any parent would start it
  // sees both the folder and the sentinel.
  const std::wstring installer = FromUnixPath(Q760_DRIVER_INSTALLER_STANDIN);
  ASSERT_EQ(RunToEnd(installer, L"/Q760-record-only", sentinel, 30000), 2);
  const auto control = RecordLines(L"dpinst");
  ASSERT_EQ(control.size(), 1u);
  EXPECT_NE(Lower(control[0]).find(Lower(Narrow(kUserPathFolder))), std::string::npos) << control[0];
  EXPECT_NE(control[0].find("|sentinel=inherited"), std::string::npos) << control[0];
  ASSERT_TRUE(::DeleteFileW((std::wstring(kRecords) + L"\\dpinst.txt").c_str()));

  // TEMP, which the user sets, names the temporary folder by another path
  // (its short name here; a junction on Windows): the children get the work
  // folder's real path, which the log names once.
  const std::wstring temp = L"C:\\q760 temporary files";
  ASSERT_TRUE(::CreateDirectoryW(temp.c_str(), nullptr));
  wchar_t shortTemp[MAX_PATH] = {};
  ASSERT_GT(::GetShortPathNameW(temp.c_str(), shortTemp, MAX_PATH), 0u);
  ASSERT_TRUE(::SetEnvironmentVariableW(L"TEMP", shortTemp));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"TMP", shortTemp));

  // A whole unattended update, with the driver installed and removed again.
  EXPECT_EQ(RunToEnd(ProductExe(), L"-ForFactory -log", sentinel, 150000), 0);
  if (temp != shortTemp) {
    const auto lines = ReadLogMessages(AppLogPath());
    const std::string line = "Work folder " + Narrow(shortTemp) + "\\vmrDrivertemp\\ is " + Narrow(temp) +
                             "\\vmrDrivertemp\\ on disk; its children are handed that path.";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
  }

  wchar_t system[MAX_PATH] = {}, windows[MAX_PATH] = {};
  ::GetSystemDirectoryW(system, MAX_PATH);
  ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
  const std::string wantedPath =
      "PATH=" + Narrow(system) + ";" + Narrow(windows) + ";" + Narrow(system) + "\\Wbem|";
  const std::string work = Narrow(temp) + "\\vmrDrivertemp";
  const std::string wantedTemp = Lower("|TEMP=" + work + "|TMP=" + work + "|sentinel=absent");
  struct Child {
    const wchar_t* tool;
    size_t starts;
  };
  for (const Child& child : {Child{L"FlsTool", 1}, Child{L"dpinst", 2}, Child{L"DownloadTool", 1}}) {
    const auto lines = RecordLines(child.tool);
    EXPECT_EQ(lines.size(), child.starts) << Narrow(child.tool);
    for (const std::string& line : lines) {
      EXPECT_EQ(line.rfind(wantedPath, 0), 0u) << Narrow(child.tool) << ": " << line;
      EXPECT_EQ(Lower(line.substr(line.find("|TEMP="))), wantedTemp) << Narrow(child.tool) << ": " << line;
    }
  }
  ::CloseHandle(sentinel);
}

}  // namespace
}  // namespace q760::testkit
