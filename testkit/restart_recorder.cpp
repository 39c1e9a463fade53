// Takes the place of Wine's own restart program in a test prefix (see
// RecordRestartRequests in testkit/e2e_machine.h). Wine answers a restart
// request by starting it: "wineboot.exe --kill" for a forced restart, which
// would end every program in the prefix, the test included. This one only
// writes its command line into C:\restart_request.txt.
#include <windows.h>

int main() {
  HANDLE file = ::CreateFileW(L"C:\\restart_request.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const wchar_t* line = ::GetCommandLineW();
  char narrow[1024] = {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, line, -1, narrow, sizeof narrow - 1, nullptr, nullptr);
  DWORD written = 0;
  if (size > 1) ::WriteFile(file, narrow, static_cast<DWORD>(size - 1), &written, nullptr);
  ::CloseHandle(file);
  return 0;
}
