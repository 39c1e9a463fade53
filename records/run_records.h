#pragma once

// The end of a run as fleet software sees it. The exit point hands over the
// run's outcome on every exit path; this writes the status record and the
// result file (only for a run that passed the administrator check as an
// elevated run) and the Application-log event (for every run).

#include <cstdint>

#include "records/run_result.h"

namespace q760 {

// Milliseconds since 1970-01-01 UTC: now, and when this process was started.
int64_t UnixMsNow();
int64_t ProcessStartUnixMs();

// Nothing at all in a copy that handed its run on to an elevated copy of
// itself (ProcessHandedOverToElevatedCopy): that copy reports the run.
void RecordRunEnd(const RunResult& result, bool elevated);

}  // namespace q760
