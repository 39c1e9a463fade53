#include "module/mbim_log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

#include "trust/log_folder.h"
#include "support/log_format.h"
#include "trust/secure_files.h"

namespace q760 {
namespace {

constexpr wchar_t kFolder[] = L"c:\\CorvaneLog";
constexpr wchar_t kFileName[] = L"Mbim_LibLog.log";
constexpr size_t kMessageBufferSize = 512;

// Statically initialised: it exists before any thread can write.
SRWLOCK lineLock = SRWLOCK_INIT;

class LineLock {
 public:
  LineLock() { ::AcquireSRWLockExclusive(&lineLock); }
  ~LineLock() { ::ReleaseSRWLockExclusive(&lineLock); }
  LineLock(const LineLock&) = delete;
  LineLock& operator=(const LineLock&) = delete;
};

}  // namespace

int MbimLibLog::Write(const char* format, ...) {
  char message[kMessageBufferSize];
  va_list args;
  va_start(args, format);
  FormatIntoBuffer(message, sizeof message, format, args);
  va_end(args);

  // The lock is taken before the file is opened, so that one writer's open,
  // line and close never interleave with another's.
  LineLock lock;
  // The same folder as the program's own log, under the same rules, held
  // open for the rest of the process; the file is opened by name relative
  // to that held folder (no path is looked up again, so the folder cannot
  // be swapped between two lines), without following a link and never with
  // a second name, as fopen's "a+" would, shared for reading and writing.
  FILE* file = AppendStreamFromHandle(OpenLogFileInFolder(kFolder, kFileName, FILE_SHARE_READ | FILE_SHARE_WRITE));
  if (file == nullptr) return -1;
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  const std::string prefix =
      FormatMbimLogPrefix({now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds});
  std::fputs(prefix.c_str(), file);
  std::fputs(message, file);
  std::fputs("\n", file);
  std::fflush(file);
  std::fclose(file);
  return 0;
}

}  // namespace q760
