#include "app/run/exit_point.h"

#include <cstdlib>

#include "support/exit_route.h"

namespace q760 {

void EndRun(ExitCode code, ExitWay way) {
  if (way == ExitWay::CommonRoute) ExitWithCode(ToInt(code));
  std::exit(ToInt(code));
}

}  // namespace q760
