#pragma once

#include "records/run_result.h"

namespace q760 {

constexpr const wchar_t* kEventSourceName = L"Q760_FWUpdateTool";

// Registers the event source in the Application log when it is missing.
// Only an elevated run can. The message file is the .NET Framework's
// EventLogMessages.dll, whose every ID is a bare insertion string, when it
// is there; this program's own file moves or deletes itself, so it cannot be
// one. Without it no message file is named: the event still carries its text.
void RegisterEventSourceWhenMissing();

// Writes the run's one event: ID 100 plus the exit code, the type by the
// code's outcome, one string. Any user may write it once the source exists.
bool ReportRunEvent(const RunResult& result);

}  // namespace q760
