#include "testkit/late_driver_registration.h"

#include <regex>
#include <string>

#include "testkit/standins/driver_installer/installer_settings.h"
#include "testkit/test_paths.h"

namespace q760::testkit {
namespace {

DWORD LateMs() {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (::RegGetValueW(HKEY_CURRENT_USER, driverinstaller::kScriptKey, driverinstaller::kLateMs, RRF_RT_REG_DWORD,
                     nullptr, &value, &size) != ERROR_SUCCESS) {
    return driverinstaller::kDefaultLateMs;
  }
  return value;
}

void AppendToJournal(const std::string& line) {
  HANDLE file = ::CreateFileW(driverinstaller::kJournalPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string bytes = line + "\r\n";
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

// The first INF of `folder` copied into the INF folder as the lowest free
// oemN.inf, as the stand-in installer does.
void Register(const std::string& folder) {
  const std::wstring wideFolder(folder.begin(), folder.end());
  WIN32_FIND_DATAW found{};
  HANDLE find = ::FindFirstFileW((wideFolder + L"\\*.inf").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    AppendToJournal("no inf in [" + folder + "]");
    return;
  }
  ::FindClose(find);
  const std::wstring source = wideFolder + L"\\" + found.cFileName;
  wchar_t windows[MAX_PATH] = {};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  for (unsigned n = 1; n < 100000; ++n) {
    const std::wstring name = L"oem" + std::to_wstring(n) + L".inf";
    if (::CopyFileW(source.c_str(), (std::wstring(windows) + L"\\inf\\" + name).c_str(), TRUE)) {
      AppendToJournal("installed " + std::string(name.begin(), name.end()));
      return;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  AppendToJournal("copy failed, error " + std::to_string(::GetLastError()));
}

}  // namespace

LateDriverRegistration::LateDriverRegistration() {
  stop_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  thread_ = ::CreateThread(nullptr, 0, Watch, this, 0, nullptr);
}

LateDriverRegistration::~LateDriverRegistration() {
  ::SetEvent(stop_);
  if (thread_ != nullptr) {
    ::WaitForSingleObject(thread_, INFINITE);
    ::CloseHandle(thread_);
  }
  ::CloseHandle(stop_);
}

DWORD WINAPI LateDriverRegistration::Watch(LPVOID parameter) {
  auto* self = static_cast<LateDriverRegistration*>(parameter);
  static const std::regex request(R"(late registration requested folder=\[(.*)\])");
  size_t handled = 0;  // requests already served
  while (::WaitForSingleObject(self->stop_, 20) == WAIT_TIMEOUT) {
    size_t seen = 0;
    for (const auto& line : SplitCrLfLines(ReadFileBytes(driverinstaller::kJournalPath))) {
      std::smatch match;
      if (!std::regex_match(line, match, request) || ++seen <= handled) continue;
      ++handled;
      if (::WaitForSingleObject(self->stop_, LateMs()) != WAIT_TIMEOUT) return 0;
      Register(match[1]);
    }
  }
  return 0;
}

}  // namespace q760::testkit
