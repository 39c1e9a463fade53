#include "support/app_log.h"

#include <cstdarg>

#include "trust/log_folder.h"
#include "support/log_format.h"
#include "trust/secure_files.h"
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
  // Nothing is made unless the log is wanted. An elevated run makes the
  // folder with an explicit owner and a protected DACL, or moves aside one
  // it may not trust, and holds it open until the process ends; the file is
  // then opened by name inside that held folder, without following a link,
  // and refused when it has a second name (a hard link onto another file).
  // Any other run makes no folder: it appends only where it may already
  // write. The run goes on either way.
  if (!enabled_) return;
  const std::wstring path = WideFromSystemCodePage(path_);
  const size_t slash = path.rfind(L'\\');
  // Shared for reading and writing by others, as the run time's _SH_DENYNO.
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if (!mayPrepareFolder_) {
    file_ = AppendStreamFromHandle(OpenLogFileNoFollow(path, kShare));
  } else if (slash != std::wstring::npos) {
    file_ = AppendStreamFromHandle(OpenLogFileInFolder(path.substr(0, slash), path.substr(slash + 1), kShare));
  }
  if (file_ != nullptr) {
    std::fputs("---------------log start------------------\n", file_);
    std::fflush(file_);
    started_ = true;
    const std::wstring note = TakeLogFolderNote();
    initialised_ = true;  // the note goes through Write, which must not initialise again
    if (!note.empty()) Write(4, "%ws", note.c_str());
  }
}

namespace {

std::string& LastRecord() {
  static thread_local std::string record;
  return record;
}

}  // namespace

std::string AppLog::LastRecordOnThisThread() { return LastRecord(); }

void AppLog::Write(int level, const char* format, ...) {
  if (!initialised_) Enable(enabled_);
  // Formatted on the caller's own buffer, with the log off too: the
  // thread's last record is kept for the exit point.
  char buffer[1024];
  va_list args;
  va_start(args, format);
  FormatIntoBuffer(buffer, sizeof buffer, format, args);
  va_end(args);
  if (level <= threshold_) LastRecord() = buffer;
  if (file_ == nullptr) return;
  ::WaitForSingleObject(lock_, INFINITE);
  if (level <= threshold_) {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    const std::string prefix = FormatAppLogPrefix(
        {now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds});
    std::fputs(prefix.c_str(), file_);
    std::fputs(buffer, file_);
    std::fputs("\n", file_);
    std::fflush(file_);
  }
  ::SetEvent(lock_);
}

}  // namespace q760
