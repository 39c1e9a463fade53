#!/usr/bin/env bash
# Runs every test: the layer check of the sources (scripts/check-layers.sh),
# the native unit tests (ASan+UBSan), a short fuzz pass, static checks of
# both programs (imports, hardening, resources), the 32-bit program's
# signing with a throwaway certificate, a smoke run of the bench
# (scripts/bench.sh --smoke), the Windows-side tests
# and the end-to-end scenarios under Wine, and the 32-bit program's own
# scenarios under WoW64 (when this machine can run 32-bit code). Ends with
# one summary line.
#
#   scripts/run-tests.sh           all of the above
#   scripts/run-tests.sh --win32   only the shipped 32-bit program: its own
#                                  scenarios (label win32), then every
#                                  end-to-end scenario (label e2e) run
#                                  against it instead of the 64-bit build
set -uo pipefail
only_win32=0
[ "${1:-}" = --win32 ] && only_win32=1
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

# One Xvfb for all Wine tests when no display is at hand, large enough for
# the window at 200 % display scale (the scale suites).
xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  exec 8< <(Xvfb -displayfd 1 -nolisten tcp -screen 0 1920x1200x24 2>/dev/null & echo "pid $!"; wait)
  read -r _ xvfb_pid <&8
  read -r disp <&8
  export DISPLAY=:$disp
fi
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null' EXIT

win32_ready() {  # prints why not when this machine cannot run 32-bit code
  local said
  said=$(scripts/setup-win32.sh 2>&1)
  case $? in
    0) [ -n "$said" ] && echo "$said"; return 0 ;;
    77) echo "$said" | tail -1 ;;
    *) echo "$said"; failed=$((failed + 1)) ;;
  esac
  return 1
}

win32_run() {  # LOG, then ctest arguments selecting the cases
  local log=$1
  shift
  ctest --test-dir out/build/win64 --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log" | tail -25
  count "$log"
}

if [ "$only_win32" = 1 ]; then
  echo "== the shipped 32-bit program under WoW64"
  if win32_ready; then
    win32_run out/win32-tests.log -L '^win32$'
    echo "== every end-to-end scenario, against the shipped 32-bit program"
    Q760_WIN32=1 Q760_PRODUCT_EXE=$root/out/win32/Q760_FWUpdateTool.exe \
      win32_run out/win32-e2e-tests.log -L '^e2e$'
  fi
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
fi

echo "== layer check of the sources"
if scripts/check-layers.sh; then passed=$((passed + 1)); else failed=$((failed + 1)); fi

echo "== native unit tests (ASan, UBSan)"
ctest --test-dir out/build/host --output-on-failure -j "$jobs" 2>&1 | tee out/host-tests.log | tail -3
count out/host-tests.log

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzz smoke"
  if scripts/fuzz.sh --smoke > out/fuzz-smoke.log 2>&1; then passed=$((passed + 1)); else
    failed=$((failed + 1)); tail -30 out/fuzz-smoke.log; fi
fi

echo "== static checks of both programs"
if scripts/check-win32.sh out/win32/Q760_FWUpdateTool.exe out/win64/Q760_FWUpdateTool.exe; then
  passed=$((passed + 1)); else failed=$((failed + 1)); fi

echo "== signing the 32-bit program with a throwaway certificate"
scripts/test-signing.sh 2>&1 | tee out/signing-tests.log
passed=$((passed + $(grep -c '^pass: ' out/signing-tests.log)))
failed=$((failed + $(grep -c '^FAIL: ' out/signing-tests.log)))
grep -q '^pass: ' out/signing-tests.log || failed=$((failed + 1))

echo "== bench smoke: each download-stage measurement once, small; no goal judged"
if scripts/bench.sh --smoke > out/bench-smoke.log 2>&1; then passed=$((passed + 1)); grep "^bench: smoke" out/bench-smoke.log; else
  failed=$((failed + 1)); tail -30 out/bench-smoke.log; fi

echo "== Windows-side and end-to-end tests under Wine"
ctest --test-dir out/build/win64 --output-on-failure -j "$jobs" -LE '^win32$' 2>&1 | tee out/wine-tests.log | tail -25
count out/wine-tests.log

echo "== the shipped 32-bit program under WoW64"
win32_ready && win32_run out/win32-tests.log -L '^win32$'

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
