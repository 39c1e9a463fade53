#!/usr/bin/env bash
# `make demo`: the program under Wine on the simulated module, with "-log".
# On your display you see and close the window yourself; without a display
# it runs under Xvfb and leaves a screenshot in out/demo/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
mkdir -p out/demo
driver=out/build/win64/testkit/demo_driver.exe
if [ -n "${DISPLAY:-}" ]; then
  scripts/wine-run "$driver"
else
  shot="Z:$(pwd | tr / '\\')\\out\\demo\\window.bmp"
  scripts/wine-run "$driver" --headless "$shot"
  if [ -f out/demo/window.bmp ]; then
    convert out/demo/window.bmp out/demo/window.png 2>/dev/null && rm -f out/demo/window.bmp
    echo "demo: screenshot in out/demo/$(ls out/demo | head -1)"
  fi
fi
