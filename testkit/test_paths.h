#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace q760::testkit {

// Converts a Linux path (as CMake knows it) to the Windows path Wine maps it
// to through drive Z:.
std::wstring FromUnixPath(const std::string& unixPath);

// The product executable of this build as a Windows path, or the one that
// the environment variable Q760_PRODUCT_EXE names (a Linux path).
std::wstring ProductExe();

// C:\CorvaneLog\Q760_FWUpdateTool.log and the MBIM channel's log.
std::wstring AppLogPath();
std::wstring MbimLogPath();

// Removes both logs, the result file and their folder, as on a machine
// where no run has made them yet. The product writes into a log folder found there already
// only when Administrators or SYSTEM own it; Wine reports every folder as
// the user's, so a test that starts several logging processes in one
// prefix clears the folder before each.
void ClearProductLogs();

// Whole file as bytes ("" when absent).
std::string ReadFileBytes(const std::wstring& path);
// Creates or replaces a file with `bytes`; false when it could not be written.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);

// Text split at CR LF; a last line without CR LF is kept.
std::vector<std::string> SplitCrLfLines(const std::string& bytes);

// The log's records without their 20-character time prefix, in order; the
// start banner is kept as it stands. Lines are split at CR LF.
std::vector<std::string> ReadLogMessages(const std::wstring& path);

// A log record with the time its "MM-DD hh:mm:ss:mmm: " prefix gives, in
// milliseconds of the day (the tests never run across midnight).
struct TimedLogRecord {
  long ms;
  std::string message;
};
// The log's records that carry the time prefix, in order.
std::vector<TimedLogRecord> ReadTimedLogRecords(const std::wstring& path);
// The time of the last record whose message is `message`; -1 when none is.
long LoggedAtMs(const std::vector<TimedLogRecord>& records, const std::string& message);
// The time of the first record whose message is `message` at `fromMs` or
// later; -1 when none is.
long FirstLoggedAtMs(const std::vector<TimedLogRecord>& records, const std::string& message, long fromMs);
// A local time in the same unit, to compare with a record's.
long MsOfDay(unsigned hour, unsigned minute, unsigned second, unsigned milliseconds);
// The same for a moment given as milliseconds since 1970 (a Linux program's
// wall clock) or as a FILETIME (file and process times), through Windows'
// own conversion to local time, as the log's prefix is made.
long MsOfDayFromUnixMs(long long unixMs);
long MsOfDayFromFileTime(const FILETIME& utc);
// Now, in the same unit.
long NowMsOfDay();

// The tests drive the shipped 32-bit program, run under the i386 emulator
// (Q760_WIN32=1): it runs several times slower than the 64-bit build.
bool ProgramUnderEmulation();

bool FileExists(const std::wstring& path);

// The names in a folder (without "." and ".."), sorted, in the letter case
// they were made with.
std::vector<std::wstring> NamesInFolder(const std::wstring& folder);

// The machine type in a Windows program's file header (0 when unreadable).
WORD MachineOf(const std::wstring& path);

}  // namespace q760::testkit
