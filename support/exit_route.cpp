#include "support/exit_route.h"

#include <cstdlib>

#include "app/run_mode.h"

namespace q760 {

void StopAndDeleteService(const char* /*serviceName*/) {
  if (ProcessRunMode() != RunMode::Service) return;
  // Service removal is added together with the companion service control.
}

void ExitWithCode(int code) { std::exit(code); }

}  // namespace q760
