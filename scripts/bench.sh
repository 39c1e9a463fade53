#!/usr/bin/env bash
# The download stage's costs under Wine, each figure against a baseline
# measured in the same run (tests/bench/download_bench.cpp).
#
#   scripts/bench.sh          `make bench`: every figure, one per line at the
#                             end ("<name>: <ratio> (goal <goal>)"), then
#                             whether every goal was met; fails when one was
#                             not, or a run did not complete
#   scripts/bench.sh --smoke  each run once at small sizes, no goal judged;
#                             fails when a run did not complete (`make test`)
#
# The machine's load average is printed before and after: the figures are
# ratios against baselines of the same run, but a busy machine still shows.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
mode=()
out=out/bench/bench.txt
if [ "${1:-}" = --smoke ]; then
  mode=(--smoke)
  out=out/bench/smoke.txt
fi
cmake --build --preset win64 -j "${JOBS:-2}" --target download_bench >/dev/null
mkdir -p out/bench
{
  echo "bench: load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  rc=0
  scripts/wine-run out/build/win64/tests/download_bench.exe "${mode[@]}" || rc=$?
  echo "bench: load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit $rc
} 2>&1 | tee "$out"
