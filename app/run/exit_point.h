#pragma once

// The one place in the program that ends the process while the window
// exists (the start routine ends it itself before the window and after it
// has closed). Callers write their "exit=" line just before they call it.

#include "app/exit_code.h"

namespace q760 {

enum class ExitWay {
  Direct,       // the run time's exit
  CommonRoute,  // ExitWithCode: in Service mode the service's file and ours go too
};

[[noreturn]] void EndRun(ExitCode code, ExitWay way);

}  // namespace q760
