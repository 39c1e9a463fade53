#pragma once

// The one place in the program that ends the process while the window
// exists (the start routine ends it itself before the window and after it
// has closed). Callers write their "exit=" line just before they call it.
// Every end through here is handed to records/ first: the status record and
// the result file of an elevated run, and the run's event.

#include "records/exit_codes.h"
#include "records/run_facts.h"

namespace q760 {

enum class ExitWay {
  Direct,       // the run time's exit
  CommonRoute,  // ExitWithCode: in Service mode the service's file and ours go too
};

// The facts of this process's run (its state's); set once, when the run's
// flow is made. Ends before that report what the process knows by itself.
void AttachRunFacts(const RunFacts& facts);

// Reports the run's end now, with `exitLine` as its message, before the
// process ends: PKNU asks for a forced restart first, and the restart may
// end the process before its own exit. The EndRun that follows reports
// nothing again.
void ReportRunEndAhead(ExitCode code, const char* exitLine);

[[noreturn]] void EndRun(ExitCode code, ExitWay way);

}  // namespace q760
