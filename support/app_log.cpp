#include "support/app_log.h"

#include <cstdarg>

#include "support/log_format.h"
#include "support/secure_files.h"
#include "support/system_text.h"

namespace q760 {

AppLog& AppLog::Instance() {
  // Never destroyed: worker threads may still log while the process exits.
  static AppLog* instance = new AppLog();
  return *instance;
}

AppLog::AppLog() : lock_(::CreateEventW(nullptr, FALSE, TRUE, nullptr)) {}

void AppLog::SetPath(const std::string& path) { path_ = path; }

void AppLog::Enable(bool enable) {
  enabled_ = enable;
  if (initialised_) return;
  threshold_ = 4;
  OpenFile();
  initialised_ = true;
}

void AppLog::OpenFile() {
  if (started_) return;
  // The folders are made whether or not logging is on, with a protected
  // DACL: the log lies where any local user may create folders, and this
  // program writes it elevated. A log folder found already there is used
  // only when it is no link and Administrators or SYSTEM own it; the file
  // itself is opened without following a link and refused when it has a
  // second name (a hard link onto some other file). The run goes on either way.
  const std::wstring path = WideFromSystemCodePage(path_);
  bool folderUsable = true;
  for (size_t pos = path.find(L'\\'); pos != std::wstring::npos; pos = path.find(L'\\', pos + 1)) {
    const std::wstring folder = path.substr(0, pos);
    if (path.find(L'\\', pos + 1) == std::wstring::npos) {
      folderUsable = PrepareLogFolder(folder, FolderAccess::UsersRead);
    } else {
      CreateProtectedFolder(folder, FolderAccess::UsersRead);
    }
  }
  // Shared for reading and writing by others, as the run time's _SH_DENYNO.
  if (enabled_ && folderUsable) {
    file_ = AppendStreamFromHandle(OpenLogFileNoFollow(path, FILE_SHARE_READ | FILE_SHARE_WRITE));
  }
  if (file_ != nullptr) {
    std::fputs("---------------log start------------------\n", file_);
    std::fflush(file_);
    started_ = true;
  }
}

void AppLog::Write(int level, const char* format, ...) {
  if (!initialised_) Enable(enabled_);
  if (file_ == nullptr) return;
  ::WaitForSingleObject(lock_, INFINITE);
  if (level <= threshold_) {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    const std::string prefix = FormatAppLogPrefix(
        {now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds});
    std::fputs(prefix.c_str(), file_);
    va_list args;
    va_start(args, format);
    FormatIntoBuffer(buffer_, sizeof buffer_, format, args);
    va_end(args);
    std::fputs(buffer_, file_);
    std::fputs("\n", file_);
    std::fflush(file_);
  }
  ::SetEvent(lock_);
}

}  // namespace q760
