#!/usr/bin/env bash
# `make bench`: the download stage's costs under Wine, each figure against a
# baseline measured in the same run (tests/bench/download_bench.cpp). The
# figures come last, one per line: "<name>: <ratio> (goal <goal>)".
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
cmake --build --preset win64 -j "${JOBS:-2}" --target download_bench >/dev/null
mkdir -p out/bench
scripts/wine-run out/build/win64/tests/download_bench.exe | tee out/bench/bench.txt
