#include "support/app_log.h"

#include <share.h>

#include <cstdarg>

#include "support/log_format.h"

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
  // The folder is made whether or not logging is on.
  for (size_t pos = path_.find('\\'); pos != std::string::npos; pos = path_.find('\\', pos + 1)) {
    ::CreateDirectoryA(path_.substr(0, pos).c_str(), nullptr);
  }
  if (enabled_) file_ = _fsopen(path_.c_str(), "a+", _SH_DENYNO);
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
