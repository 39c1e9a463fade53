#!/usr/bin/env bash
# Builds the committed tree twice, in two fresh clones at different paths and
# at different times, without a compiler cache, and compares the shipped
# 32-bit executable, the 64-bit build's executable, their manifests and every
# payload stand-in byte for byte. `make test-release` runs it; it takes a
# while (two whole builds from nothing), so `make test` does not.
#
#   scripts/check-reproducible.sh [COMMIT]     default: HEAD
#
# PAYLOAD_DIR builds both with that payload instead of the stand-ins.
# Q760_REPRO_DIR chooses where the clones go (default: a new folder under
# /tmp); Q760_KEEP_REPRO=1 keeps them, for a look at a difference.
# Ends with "N passed, N failed" (one per compared file).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
commit=$(git -C "$root" rev-parse --verify "${1:-HEAD}^{commit}") || exit 1
[ -z "$(git -C "$root" status --porcelain --untracked-files=no)" ] \
  || echo "reproducible: note: uncommitted changes are not part of the check (it builds $commit)"
base=${Q760_REPRO_DIR:-$(mktemp -d /tmp/q760-repro.XXXXXX)}
mkdir -p "$base"
[ "${Q760_KEEP_REPRO:-0}" = 1 ] || trap 'rm -rf "$base"' EXIT
payload=()
[ -n "${PAYLOAD_DIR:-}" ] && payload=(-DQ760_PAYLOAD_DIR="$(realpath -m -- "$PAYLOAD_DIR")")
jobs=${JOBS:-$(nproc)}

# One clean build of the commit in DIR: the shipped program and the 64-bit
# executable (the 64-bit build's tests are not part of what is compared).
build() {
  local dir=$1
  rm -rf "$dir"
  mkdir -p "$(dirname "$dir")"
  git clone -q --no-hardlinks "$root" "$dir" && git -C "$dir" checkout -q --detach "$commit" || return 1
  (
    cd "$dir" || exit 1
    # The compiler cache would hand the second build the first one's objects.
    unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
    export SOURCE_DATE_EPOCH
    cmake --preset win32 "${payload[@]}" >/dev/null && cmake --build --preset win32 -j "$jobs" >/dev/null \
      && cmake --preset win64 "${payload[@]}" >/dev/null \
      && cmake --build --preset win64 -j "$jobs" --target Q760_FWUpdateTool q760_manifest >/dev/null \
      && mkdir -p out/win32 out/win64 \
      && cp out/build/win32/Q760_FWUpdateTool.{exe,manifest.json} out/win32/ \
      && cp out/build/win64/Q760_FWUpdateTool.{exe,manifest.json} out/win64/
  ) > "$dir.log" 2>&1 || { echo "reproducible: the build in $dir failed:"; tail -20 "$dir.log"; return 1; }
}

# What is compared, relative to a clone: both executables, and the stand-ins
# each preset's sub-builds made.
compared() {
  (cd "$1" && {
    echo out/win32/Q760_FWUpdateTool.exe
    echo out/win64/Q760_FWUpdateTool.exe
    echo out/win32/Q760_FWUpdateTool.manifest.json
    echo out/win64/Q760_FWUpdateTool.manifest.json
    find out/build/win32/payload_standins out/build/win64/payload_standins -type f \
      \( -path '*/payload/*' -o -name '*.fls' \) 2>/dev/null | sort
  })
}

first=$base/a/Q760
second=$base/second-clone/at/another/path/Q760_FWUpdateTool
start=$(date +%s)
echo "reproducible: building $commit in $first"
build "$first" || { echo "0 passed, 1 failed"; exit 1; }
echo "reproducible: building $commit in $second"
build "$second" || { echo "0 passed, 1 failed"; exit 1; }

passed=0
failed=0
while read -r file; do
  a=$(sha256sum < "$first/$file" | cut -d' ' -f1)
  b=$(sha256sum < "$second/$file" 2>/dev/null | cut -d' ' -f1)
  if [ "$a" = "$b" ]; then
    echo "same       $a  $file"
    passed=$((passed + 1))
  else
    echo "DIFFERENT  $a  ${b:-missing}  $file"
    cmp -l "$first/$file" "$second/$file" 2>/dev/null | head -5 | sed 's/^/    byte /'
    failed=$((failed + 1))
  fi
done < <(compared "$first")
[ "$(compared "$first")" = "$(compared "$second")" ] || { echo "the two builds made different files"; failed=$((failed + 1)); }
echo "reproducible: two builds in $(( $(date +%s) - start )) s"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 2 ]
