// Takes the place of Wine's own restart program in a test prefix (see
// RecordRestartRequests in testkit/e2e_machine.h). Wine answers a restart
// request by starting it: "wineboot.exe --kill" for a forced restart, which
// would end every program in the prefix, the test included. This one only
// writes its command line into C:\restart_request.txt.
//
// It also keeps what a restart would leave behind, first thing: the status
// record's LastAttemptStatus (C:\restart_request_status.txt) and a copy of
// the result file (C:\restart_request_result.json), and its own start time
// as a FILETIME in decimal (C:\restart_request_time.txt), which a test sets
// against the times the record and the result file were last written.
#include <windows.h>

#include <string>

namespace {

void WriteWhole(const wchar_t* path, const std::string& bytes) {
  HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

std::string ReadWhole(const wchar_t* path) {
  HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::string bytes;
  char buffer[4096];
  DWORD read = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  ::CloseHandle(file);
  return bytes;
}

}  // namespace

int main() {
  // What the machine holds at the moment of the request.
  std::string status = "none";
  HKEY record = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Corvane\\Q760_FWUpdateTool", 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                      &record) == ERROR_SUCCESS) {
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    if (::RegQueryValueExW(record, L"LastAttemptStatus", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD) {
      status = std::to_string(value);
    }
    ::RegCloseKey(record);
  }
  const std::string result = ReadWhole(L"C:\\CorvaneLog\\Q760_FWUpdateTool.result.json");
  FILETIME created{}, exited{}, kernel{}, user{};
  ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
  const unsigned long long start = (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  WriteWhole(L"C:\\restart_request_status.txt", status);
  WriteWhole(L"C:\\restart_request_result.json", result);
  WriteWhole(L"C:\\restart_request_time.txt", std::to_string(start));

  const wchar_t* line = ::GetCommandLineW();
  char narrow[1024] = {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, line, -1, narrow, sizeof narrow - 1, nullptr, nullptr);
  WriteWhole(L"C:\\restart_request.txt", length > 1 ? std::string(narrow, static_cast<size_t>(length - 1)) : "");
  return 0;
}
