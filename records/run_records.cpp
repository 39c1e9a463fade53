#include "records/run_records.h"

#include <windows.h>

#include "records/result_file.h"
#include "records/run_event.h"
#include "records/status_record.h"
#include "support/run_mode.h"
#include "support/system_text.h"

namespace q760 {
namespace {

int64_t UnixMsFromFileTime(const FILETIME& time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  constexpr uint64_t kUnixEpochIn100ns = 116444736000000000ULL;
  if (value.QuadPart < kUnixEpochIn100ns) return 0;
  return static_cast<int64_t>((value.QuadPart - kUnixEpochIn100ns) / 10000);
}

}  // namespace

int64_t UnixMsNow() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return UnixMsFromFileTime(now);
}

int64_t ProcessStartUnixMs() {
  FILETIME created, exited, kernel, user;
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return UnixMsNow();
  return UnixMsFromFileTime(created);
}

void RecordRunEnd(const RunResult& result, bool elevated) {
  // The copy that handed its run to an elevated copy reports nothing: the
  // elevated copy's records and event are the run's.
  if (ProcessHandedOverToElevatedCopy()) return;
  if (elevated) {
    // Into the protected log folder, made here without -log too, and held
    // like the log's: one another party made is moved aside, never written
    // into; one that can be neither used nor moved aside leaves the run a
    // folder of its own. The record and the file name it.
    RunResult withFolder = result;
    const std::wstring folder = RunLogFolder();
    if (!folder.empty()) withFolder.logFolder = Utf8FromWide(folder);
    // A check leaves the last update's values (LogFolder among them) and
    // result file alone.
    const bool check = result.mode == RunMode::Check;
    if (check) {
      WriteCheckRecord(withFolder);
    } else {
      WriteStatusRecord(withFolder);
    }
    if (!folder.empty()) {
      const std::wstring path = check ? kCheckResultFilePath : kResultFilePath;
      ReplaceFileWhole(folder + path.substr(path.rfind(L'\\')), ResultJson(withFolder));
    }
    RegisterEventSourceWhenMissing();
    ReportRunEvent(withFolder);
    return;
  }
  ReportRunEvent(result);
}

}  // namespace q760
