// Stand-in for the driver package installer ("dpinst.exe"), carried in the
// test and demo builds in place of the real one. It does to the Windows INF
// folder what matters to the updater: an installation leaves a copy of the
// package's INF there as the next free oemN.inf, a removal deletes the copy
// made from the INF it names. How it ends is scripted by the test
// (installer_settings.h).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "installer_settings.h"
#include "testkit/standins/standin_settings.h"

namespace {

using namespace driverinstaller;

unsigned long ScriptValue(const wchar_t* name, unsigned long fallback) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (::RegGetValueW(HKEY_CURRENT_USER, kScriptKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
    return fallback;
  return value;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return "";
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
  return bytes;
}

void Journal(const std::wstring& line) {
  HANDLE file = ::CreateFileW(kJournalPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string bytes = Utf8(line) + "\r\n";
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

std::string ReadAll(const std::wstring& path, bool& ok) {
  ok = false;
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  ::CloseHandle(file);
  ok = true;
  return bytes;
}

std::wstring InfFolder() {
  wchar_t windows[MAX_PATH] = {};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  return std::wstring(windows) + L"\\inf\\";
}

// The command line after the program's name and the one blank that ends
// it: the parameters as the starter gave them.
std::wstring ArgumentText() {
  const wchar_t* line = ::GetCommandLineW();
  bool quoted = false;
  for (; *line != 0; ++line) {
    if (*line == L'"') quoted = !quoted;
    if (!quoted && (*line == L' ' || *line == L'\t')) return line + 1;
  }
  return line;
}

std::wstring CurrentFolder() {
  wchar_t folder[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, folder);
  return folder;
}

void JournalStart(const wchar_t* operation) {
  Journal(std::wstring(L"start ") + operation + L" args=[" + ArgumentText() + L"] folder=[" + CurrentFolder() +
          L"] errormode=" + std::to_wstring(::GetErrorMode()));
}

// The package's INF in the working folder.
std::wstring PackageInf() {
  WIN32_FIND_DATAW found{};
  HANDLE find = ::FindFirstFileW(L".\\*.inf", &found);
  if (find == INVALID_HANDLE_VALUE) return L"";
  ::FindClose(find);
  return CurrentFolder() + L"\\" + found.cFileName;
}

int CopyIntoInfFolder() {
  const std::wstring source = PackageInf();
  if (source.empty()) {
    Journal(L"no inf in [" + CurrentFolder() + L"]");
    return 1;
  }
  for (unsigned n = 1; n < 100000; ++n) {
    const std::wstring name = L"oem" + std::to_wstring(n) + L".inf";
    if (::CopyFileW(source.c_str(), (InfFolder() + name).c_str(), TRUE)) {
      Journal(L"installed " + name);
      return 0;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  Journal(L"copy failed, error " + std::to_wstring(::GetLastError()));
  return 1;
}

// Starts a copy of this program with `argument`; its process ID, 0 when it
// did not start.
DWORD StartCopy(const wchar_t* argument) {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" " + argument;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(self, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return 0;
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return info.dwProcessId;
}

// When scripted, never returns: as an installer waiting at its end for a box nobody
// answers, with a process of its own started meanwhile.
void HangIfScripted(const wchar_t* setting) {
  if (ScriptValue(setting, 0) == 0) return;
  const DWORD child = StartCopy(L"/Q760hang");
  Journal(L"hangs pid=" + std::to_wstring(::GetCurrentProcessId()) + L" child=" + std::to_wstring(child));
  for (;;) ::Sleep(INFINITE);
}

int Install() {
  JournalStart(L"install");
  const unsigned long mode = ScriptValue(kInstallMode, kInstallNow);
  if (mode == kInstallNow) CopyIntoInfFolder();
  // Windows registers the driver late: the test's watcher copies the INF
  // (testkit/late_driver_registration.h).
  if (mode == kInstallLate) Journal(L"late registration requested folder=[" + CurrentFolder() + L"]");
  HangIfScripted(kInstallHangs);
  return static_cast<int>(ScriptValue(kInstallExit, kDefaultInstallExit));
}

int Remove(const std::wstring& infPath) {
  JournalStart(L"remove");
  bool ok = false;
  const std::string package = ReadAll(infPath, ok);
  bool removed = false;
  if (ok) {
    WIN32_FIND_DATAW found{};
    HANDLE find = ::FindFirstFileW((InfFolder() + L"oem*.inf").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring copy = InfFolder() + found.cFileName;
        bool readable = false;
        if (ReadAll(copy, readable) == package && readable && ::DeleteFileW(copy.c_str())) {
          Journal(std::wstring(L"removed ") + found.cFileName);
          removed = true;
        }
      } while (::FindNextFileW(find, &found));
      ::FindClose(find);
    }
  }
  if (!removed) Journal(L"nothing to remove for [" + infPath + L"]");
  HangIfScripted(kRemoveHangs);
  return static_cast<int>(ScriptValue(kRemoveExit, kDefaultRemoveExit));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  standin::RecordChildStart(L"dpinst");
  std::vector<std::wstring> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == L"/Q760hang") {
    for (;;) ::Sleep(INFINITE);
  }
  if (args.size() >= 2 && args[0] == L"/U") return Remove(args[1]);
  if (!args.empty() && args[0] == L"/F") return Install();
  Journal(L"start unknown args=[" + ArgumentText() + L"]");
  return 2;
}
