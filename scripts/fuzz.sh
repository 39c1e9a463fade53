#!/usr/bin/env bash
# Builds the libFuzzer targets natively and runs each for a while.
#
#   scripts/fuzz.sh SECONDS   run every target for SECONDS/2 seconds
#   scripts/fuzz.sh --smoke   a short run of every target (about 5 s each)
#
# Targets are tests/fuzz/<name>_fuzz.cpp plus the product files listed below.
# Binaries, the growing corpus and crash artifacts go to out/fuzz/; the seed
# corpus under tests/fuzz/corpus/<target>/ is only read. Exits non-zero when
# a target fails to build or finds a crash, a hang or a broken invariant.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
cd "$root"

case "${1:-}" in
  --smoke) seconds_each=5 ;;
  ''|*[!0-9]*) echo "usage: $0 SECONDS | --smoke" >&2; exit 2 ;;
  *) seconds_each=$(( $1 / 2 )); [ "$seconds_each" -ge 1 ] || seconds_each=1 ;;
esac

# target name -> product sources it needs
declare -A sources=(
  [version_rule_fuzz]="firmware/version_rule.cpp"
  [reply_parse_fuzz]="module/reply_parse.cpp"
  [tool_output_fuzz]="flashing/tool_output_machine.cpp"
  [inf_models_fuzz]="flashing/inf_models.cpp"
  [journal_rules_fuzz]="records/journal_rules.cpp"
  [function_rule_fuzz]="module/function_rule.cpp"
)
cxx=${CXX_FUZZ:-clang++}
flags=(-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I.)
out=out/fuzz
mkdir -p "$out"

failed=()
for target in version_rule_fuzz reply_parse_fuzz tool_output_fuzz inf_models_fuzz journal_rules_fuzz function_rule_fuzz; do
  binary=$out/$target
  inputs=(tests/fuzz/$target.cpp tests/fuzz/fuzz_wide.h ${sources[$target]})
  headers=$(for s in ${sources[$target]}; do echo "${s%.cpp}.h"; done)
  # Rebuild only when a source is newer than the binary.
  if [ ! -x "$binary" ] || [ -n "$(find "${inputs[@]}" $headers -newer "$binary" 2>/dev/null)" ]; then
    echo "fuzz: building $target"
    if ! "$cxx" "${flags[@]}" tests/fuzz/$target.cpp ${sources[$target]} -o "$binary"; then
      failed+=("$target (build)"); continue
    fi
  fi

  corpus=$out/corpus/$target
  seeds=tests/fuzz/corpus/$target
  mkdir -p "$corpus" "$out/artifacts"
  log=$out/$target.log
  echo "fuzz: running $target for ${seconds_each}s"
  if "$binary" "$corpus" "$seeds" -max_total_time="$seconds_each" -timeout=10 -max_len=1024 \
       -artifact_prefix="$out/artifacts/$target-" >"$log" 2>&1; then
    grep -E '^#[0-9]+.*DONE' "$log" | tail -1 || true
  else
    echo "fuzz: $target FAILED; last lines of $log:" >&2
    tail -40 "$log" >&2
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failures: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: all targets clean"
