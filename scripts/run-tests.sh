#!/usr/bin/env bash
# Runs every test: the native unit tests (ASan+UBSan), a short fuzz pass, the
# Windows-side tests and the end-to-end scenarios under Wine, and a static
# check of the shipped 32-bit program. Ends with one summary line.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=${JOBS:-$(nproc)}
failed=0
passed=0

count() {  # reads CTest's "N tests failed out of M" line from a log
  local log=$1 line
  line=$(grep -E 'tests passed|tests failed out of' "$log" | tail -1)
  local total fails
  total=$(sed -nE 's/.* out of ([0-9]+).*/\1/p' <<<"$line")
  fails=$(sed -nE 's/.*, ([0-9]+) tests failed out of.*/\1/p' <<<"$line")
  [ -z "$total" ] && { failed=$((failed + 1)); return; }
  fails=${fails:-0}
  passed=$((passed + total - fails))
  failed=$((failed + fails))
}

# One Xvfb for all Wine tests when no display is at hand.
xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  exec 8< <(Xvfb -displayfd 1 -nolisten tcp -screen 0 1280x1024x24 2>/dev/null & echo "pid $!"; wait)
  read -r _ xvfb_pid <&8
  read -r disp <&8
  export DISPLAY=:$disp
fi
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null' EXIT

echo "== native unit tests (ASan, UBSan)"
ctest --test-dir out/build/host --output-on-failure -j "$jobs" 2>&1 | tee out/host-tests.log | tail -3
count out/host-tests.log

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzz smoke"
  if scripts/fuzz.sh --smoke > out/fuzz-smoke.log 2>&1; then passed=$((passed + 1)); else
    failed=$((failed + 1)); tail -30 out/fuzz-smoke.log; fi
fi

echo "== static checks of the 32-bit program"
if scripts/check-win32.sh out/win32/Q760_FWUpdateTool.exe; then passed=$((passed + 1)); else failed=$((failed + 1)); fi

echo "== Windows-side and end-to-end tests under Wine"
ctest --test-dir out/build/win64 --output-on-failure -j "$jobs" 2>&1 | tee out/wine-tests.log | tail -25
count out/wine-tests.log

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
