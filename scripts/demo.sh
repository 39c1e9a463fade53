#!/usr/bin/env bash
# `make demo`: a whole update of the simulated module under Wine, with "-log".
# Without a display: Factory mode under Xvfb, no input needed; screenshots of
# the window when it first shows, during the download and once verified go to
# out/demo/. With a display: Normal mode, you read the warning and press Next.
# Either way the exit code (0 after a whole update) and the log are printed.
#
# DEMO_SCALE=100|125|150|175|200 runs it at that display scale (Wine's
# LogPixels); the Xvfb of a run without a display is large enough for 200 %.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
mkdir -p out/demo
driver=out/build/win64/testkit/demo_driver.exe
# Normal mode wants AC power: as root the run gets an adapter of its own
# (scripts/wine-run); otherwise Wine reports the machine's own.
[ "$(id -u)" = 0 ] && export Q760_FAKE_AC=1
case ${DEMO_SCALE:-100} in
  100|125|150|175|200) export Q760_DPI=$(( ${DEMO_SCALE:-100} * 96 / 100 )) ;;
  *) echo "demo: DEMO_SCALE is one of 100, 125, 150, 175, 200" >&2; exit 2 ;;
esac
if [ -n "${DISPLAY:-}" ]; then
  scripts/wine-run "$driver"
else
  rm -f out/demo/*.bmp out/demo/*.png
  status=0
  scripts/wine-run "$driver" --headless "Z:$(pwd | tr / '\\')\\out\\demo" || status=$?
  for bmp in out/demo/*.bmp; do
    [ -f "$bmp" ] || continue
    convert "$bmp" "${bmp%.bmp}.png" 2>/dev/null && rm -f "$bmp"
  done
  echo "demo: screenshots in out/demo/: $(cd out/demo && ls | tr '\n' ' ')"
  exit $status
fi
