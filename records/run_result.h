#pragma once

// The content of what a run leaves for fleet software: the result file's
// JSON, the event's text, type and ID, and the status record's time format.
// Decided here without the system, so it is tested natively; the Win32
// writers beside it only put the bytes where they go.

#include <cstdint>
#include <optional>
#include <string>

#include "records/exit_codes.h"
#include "support/run_mode.h"

namespace q760 {

// One run's end. All text is UTF-8; an empty optional is a fact this run
// never learnt (the JSON has null there).
struct RunResult {
  std::string program;  // the program's version
  RunMode mode = RunMode::Normal;
  int exitCode = 0;
  std::string exitName;                // the code's name, "Completed" ...
  std::optional<std::string> message;  // the exit line as logged
  std::optional<std::string> carriedVersion;
  std::optional<std::string> moduleVersionBefore;  // at start-up
  std::optional<std::string> moduleVersionAfter;   // read at verification
  std::optional<std::string> imei;
  // Whether the module's function came back after the verified flash (true
  // on 0, false on 24); unknown on other ends.
  std::optional<bool> moduleFunctionBack;
  // The folder this run logged into and wrote its result file in (the
  // protected log folder, or the run's own beside it); none when it had none.
  std::optional<std::string> logFolder;
  // The program was started from a folder that users who are not
  // administrators may add files to (a DLL beside it, say).
  bool startedFromWritableFolder = false;
  int64_t startedMs = 0;  // milliseconds since 1970-01-01 UTC
  int64_t endedMs = 0;
};

// "Normal", "Test", "Factory", "PKNU" or "Service".
const char* RunModeName(RunMode mode);

// "YYYY-MM-DDThh:mm:ssZ" for milliseconds since 1970-01-01 UTC (the
// milliseconds are dropped). Times before 1970 are written as 1970's start.
std::string UtcTimeText(int64_t unixMs);

// The result file's one JSON object, UTF-8, ending in a line break. Text
// that is not valid UTF-8 is written with replacement characters, never cut.
std::string ResultJson(const RunResult& result);

// The Application-log event: its ID and type are the code's row's in the
// exit-code table (a number outside it: 100 plus the number, a warning), and
// its one string holds the exit line, the mode and the versions.
uint32_t RunEventId(int exitCode);
RunEventType RunEventTypeFor(int exitCode);
std::string RunEventText(const RunResult& result);

}  // namespace q760
