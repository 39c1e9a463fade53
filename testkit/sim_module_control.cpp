#include "testkit/sim_module_control.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "testkit/failure_output.h"
#include "testkit/test_paths.h"

namespace q760::testkit {

namespace {

// Wine's own export: the Unix path of a Windows path (heap-allocated).
std::string UnixPathOf(const std::wstring& path) {
  using Fn = char*(CDECL*)(LPCWSTR);
  auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (fn == nullptr) return "";
  char* unix = fn(path.c_str());
  if (unix == nullptr) return "";
  std::string result = unix;
  ::HeapFree(::GetProcessHeap(), 0, unix);
  return result;
}

// Deletes the module's working folder and the plain files in it.
void RemoveFolder(const std::wstring& dir) {
  WIN32_FIND_DATAW found{};
  HANDLE find = ::FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        ::DeleteFileW((dir + L"\\" + found.cFileName).c_str());
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
  }
  ::RemoveDirectoryW(dir.c_str());
}

bool WaitFor(const std::wstring& path, bool present, DWORD timeoutMs) {
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  while (FileExists(path) != present) {
    if (::GetTickCount64() > end) return false;
    ::Sleep(10);
  }
  return true;
}

}  // namespace

namespace {

// Trace files of the modules of this program, by file: the text is empty
// while the module runs (read when asked), what it was when the module ended.
struct NotedTrace {
  std::wstring file;
  bool ended = false;
  std::string text;
};
std::vector<NotedTrace>& NotedTraces() {
  static std::vector<NotedTrace> traces;
  return traces;
}

}  // namespace

void NoteRunningModuleTrace(const std::wstring& traceFile) {
  for (auto& noted : NotedTraces()) {
    if (noted.file == traceFile) return;
  }
  NotedTraces().push_back({traceFile, false, ""});
}

void NoteEndedModuleTrace(const std::wstring& traceFile, const std::string& trace) {
  for (auto& noted : NotedTraces()) {
    if (noted.file != traceFile) continue;
    noted.ended = true;
    noted.text = trace;
    return;
  }
  NotedTraces().push_back({traceFile, true, trace});
}

std::vector<std::pair<std::wstring, std::string>> TakeModuleTraces() {
  std::vector<std::pair<std::wstring, std::string>> traces;
  auto& noted = NotedTraces();
  for (const auto& trace : noted) traces.emplace_back(trace.file, trace.ended ? trace.text : ReadFileBytes(trace.file));
  noted.erase(std::remove_if(noted.begin(), noted.end(), [](const NotedTrace& trace) { return trace.ended; }),
              noted.end());
  return traces;
}

SimModule::~SimModule() {
  Stop();
  if (!dir_.empty()) NoteEndedModuleTrace(dir_ + L"\\trace.log", Trace());
  if (ended_ && !dir_.empty()) RemoveFolder(dir_);
}

bool SimModule::Start(const std::string& scenario, const std::wstring& port) {
  if (running_) return false;
  if (!dir_.empty()) NoteEndedModuleTrace(dir_ + L"\\trace.log", Trace());
  if (ended_ && !dir_.empty()) RemoveFolder(dir_);
  // Until the module is seen running, nothing of it runs but this folder.
  ended_ = true;
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  static int counter = 0;
  dir_ = std::wstring(temp) + L"sim_module." + std::to_wstring(::GetCurrentProcessId()) + L"." +
         std::to_wstring(++counter);
  ::CreateDirectoryW(dir_.c_str(), nullptr);
  if (!WriteFileBytes(dir_ + L"\\scenario.txt", scenario)) return false;
  NoteRunningModuleTrace(dir_ + L"\\trace.log");
  const std::string unixDir = UnixPathOf(dir_);
  if (unixDir.empty()) return false;

  const std::wstring exe = FromUnixPath(Q760_SIM_MODULE);
  std::wstring wideDir(unixDir.begin(), unixDir.end());
  std::wstring commandLine = L"\"" + exe + L"\" --dir \"" + wideDir + L"\" --scenario \"" + wideDir +
                             L"/scenario.txt\" --port " + port + L" --max-seconds 280";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // Wine starts a Linux program as a detached Unix process; the handles it
  // hands back do not track it, so the module is followed through its files.
  if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info))
    return false;
  if (info.hProcess != nullptr) ::CloseHandle(info.hProcess);
  if (info.hThread != nullptr) ::CloseHandle(info.hThread);
  const ULONGLONG end = ::GetTickCount64() + 10000;
  ended_ = false;
  while (::GetTickCount64() < end) {
    if (FileExists(dir_ + L"\\ready")) return running_ = true;
    if (FileExists(dir_ + L"\\failed")) {  // it ends by itself
      ended_ = true;
      return false;
    }
    ::Sleep(10);
  }
  // Too late to be of use: a module that still comes up finds the stop file
  // at once, so it does not hold the port for the rest of its lifetime. Its
  // folder stays, or the stop file would go with it.
  WriteFileBytes(dir_ + L"\\stop", "");
  return false;
}

bool SimModule::Stop() {
  if (!running_) return true;
  running_ = false;
  WriteFileBytes(dir_ + L"\\stop", "");
  ended_ = WaitFor(dir_ + L"\\pid", false, 5000);
  return ended_;
}

std::string SimModule::Received() const { return ReadFileBytes(dir_ + L"\\rx.bin"); }

std::string SimModule::Mode() const {
  std::string mode = ReadFileBytes(dir_ + L"\\mode");
  while (!mode.empty() && (mode.back() == '\n' || mode.back() == '\r')) mode.pop_back();
  return mode;
}

long SimModule::BackAtMs() const {
  const std::string back = ReadFileBytes(dir_ + L"\\back");
  if (back.empty()) return -1;
  return MsOfDayFromUnixMs(std::strtoll(back.c_str(), nullptr, 10));
}

std::string SimModule::Trace() const { return ReadFileBytes(dir_ + L"\\trace.log"); }

bool SimModule::WaitReceived(size_t size, DWORD timeoutMs) const {
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  while (Received().size() < size) {
    if (::GetTickCount64() > end) return false;
    ::Sleep(10);
  }
  return true;
}

}  // namespace q760::testkit
