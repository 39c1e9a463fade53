#pragma once

// Settings of the stand-in container and flash tools, shared between the
// stand-ins and the tests that script them. The program hands its children an
// environment of its own making (system variables only), so nothing a test
// sets in its own environment reaches them: the settings live in the
// registry of the test's prefix instead (HKEY_CURRENT_USER, kKey), one
// REG_SZ value per setting, read by the stand-in at every start.
//
//   Q760_FLS_TOOL                     container tool's scripted fault (fls_tool.cpp)
//   Q760_FLS_TOOL_RECORD              file for its command line and folder
//   Q760_DOWNLOAD_TOOL_SCRIPT         flash tool's script (download_tool.cpp)
//   Q760_SIM_MODULE_DIR               the simulated module's folder
//   Q760_DOWNLOAD_TOOL_RECORD         file for its command line
//   Q760_DOWNLOAD_TOOL_FOLDER_RECORD  file for its current folder
//   Q760_CHILD_RECORD_DIR             folder in which each stand-in (the driver
//                                     installer too) appends one line per start
//                                     to <its file name>.txt: its PATH, TEMP and
//                                     TMP, and whether the handle value
//                                     Q760_SENTINEL_HANDLE names the sentinel
//                                     file (kSentinelFile) in it
//   Q760_SENTINEL_HANDLE              a handle value, in decimal

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>

namespace standin {

inline constexpr wchar_t kKey[] = L"Software\\Q760Test\\StandIns";
inline constexpr wchar_t kSentinelFile[] = L"C:\\q760_sentinel.txt";

// The setting's text; empty when it is not set.
inline std::wstring Setting(const wchar_t* name) {
  wchar_t value[1024] = {};
  DWORD size = sizeof value;
  if (::RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) return L"";
  return value;
}

// Sets the setting to `value`, or removes it for nullptr.
inline bool SetSetting(const wchar_t* name, const wchar_t* value) {
  if (value == nullptr) {
    const LSTATUS status = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, name);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
  }
  return ::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, name, REG_SZ, value,
                           static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// For Q760_CHILD_RECORD_DIR: one line about the calling process's start,
// appended to `<folder>\<tool>.txt` (UTF-16 would need a reader of its own:
// the line is ASCII as far as the paths are).
inline void RecordChildStart(const wchar_t* tool) {
  const std::wstring folder = Setting(L"Q760_CHILD_RECORD_DIR");
  if (folder.empty()) return;
  auto variable = [](const wchar_t* name) {
    wchar_t value[4096] = {};
    const DWORD n = ::GetEnvironmentVariableW(name, value, 4096);
    return n > 0 && n < 4096 ? std::wstring(value, n) : std::wstring();
  };
  std::wstring sentinel = L"absent";
  const std::wstring value = Setting(L"Q760_SENTINEL_HANDLE");
  if (!value.empty()) {
    // A valid handle at that value may be one of the child's own: only a
    // handle to the sentinel file itself counts as inherited.
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(std::wcstoull(value.c_str(), nullptr, 10)));
    DWORD flags = 0;
    wchar_t path[MAX_PATH * 2] = {};
    if (::GetHandleInformation(handle, &flags) && ::GetFileType(handle) == FILE_TYPE_DISK &&
        ::GetFinalPathNameByHandleW(handle, path, MAX_PATH * 2, 0) != 0 &&
        std::wstring(path).find(L"q760_sentinel") != std::wstring::npos) {
      sentinel = L"inherited";
    }
  }
  const std::wstring line = L"PATH=" + variable(L"PATH") + L"|TEMP=" + variable(L"TEMP") + L"|TMP=" +
                            variable(L"TMP") + L"|sentinel=" + sentinel + L"\r\n";
  std::string bytes;
  for (wchar_t c : line) bytes.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  const HANDLE file = ::CreateFileW((folder + L"\\" + tool + L".txt").c_str(), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

}  // namespace standin
