#!/bin/bash
# The product's layers: app/ on top; module/, firmware/, flashing/ and
# records/ below it; support/ and trust/ under all. trust/ holds what decides
# what the elevated run trusts, so that a reviewer reads one folder; it
# decides and returns (no log, no exit, no window), so it includes nothing of
# the product but its own headers and the handle types of support/handles.h.
# Checks that the sources keep to them:
# - nothing outside app/ includes an app/ header;
# - trust/ includes only trust/ headers and support/handles.h;
# - the run (app/run/) never includes the window (app/window/): it reports
#   through its port;
# - only the exit point (app/run/exit_point.cpp), the start routine
#   (app/application.cpp), the exit route itself (support/exit_route.cpp)
#   and the stack protector's failure handler (app/stack_guard.cpp) end the
#   process;
# - module/, firmware/, flashing/, records/ and trust/ hold no window handle
#   and neither set a window's text nor post to one.
# Prints each offending line and exits 1 when there is one.
set -uo pipefail
cd "$(dirname "$0")/.."

status=0
report() {  # report TITLE LINES
  [ -z "$2" ] && return
  echo "layer check: $1" >&2
  echo "$2" >&2
  status=1
}

sources() { find "$@" -type f \( -name '*.cpp' -o -name '*.h' \) | sort; }

# Comments may name anything; only code counts.
code_lines() {  # code_lines PATTERN FILES...
  local pattern=$1; shift
  [ $# -eq 0 ] && return
  grep -nE "$pattern" "$@" /dev/null | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//'
}

report 'an app/ header included below app/' \
  "$(code_lines '#include[[:space:]]+"app/' $(sources module firmware flashing records support trust))"

report 'trust/ including more than its own headers and support/handles.h' \
  "$(code_lines '#include[[:space:]]+"' $(sources trust) | grep -vE '#include[[:space:]]+"(trust/[^"]+|support/handles\.h)"')"

report 'the window included by the run' \
  "$(code_lines '#include[[:space:]]+"app/window/' $(sources app/run))"

exits='(^|[^A-Za-z0-9_])((std::)?(_Exit|_exit|exit|quick_exit|abort)|ExitProcess|ExitWithCode|FatalAppExit[AW]?)[[:space:]]*\(|TerminateProcess[[:space:]]*\([[:space:]]*(::)?GetCurrentProcess'
allowed='^(app/run/exit_point\.cpp|app/application\.cpp|app/stack_guard\.cpp|support/exit_route\.(cpp|h)):'
report 'the process ended outside the exit point and the start routine' \
  "$(code_lines "$exits" $(sources app module firmware flashing records support trust) | grep -vE "$allowed")"

report 'a window reached from module/, firmware/, flashing/, records/ or trust/' \
  "$(code_lines '(^|[^A-Za-z0-9_])(HWND|SetWindowText[AW]?|PostMessage[AW]?)([^A-Za-z0-9_]|$)' \
       $(sources module firmware flashing records trust))"

[ "$status" -eq 0 ] && echo "layer check: ok"
exit "$status"
