#!/usr/bin/env bash
# Builds the libFuzzer targets (preset posix-fuzz) and runs each for a while on a copy of its
# seed corpus. Usage: scripts/fuzz.sh [seconds per target, default 30] [target...]
# Exits non-zero when a target crashes, hangs or breaks one of its checks; the input that did
# it is left in build/posix-fuzz/findings/<target>/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_catalogue fuzz_catalogue_check fuzz_registry_script fuzz_guid_text fuzz_wildcard fuzz_service fuzz_module_records fuzz_import_json fuzz_writer_queue)

"$root/scripts/setup-deps.sh"

build="$root/build/posix-fuzz"
cd "$root"
cmake --preset posix-fuzz >/dev/null
cmake --build "$build" --target "${targets[@]}"

# Fuzzing touches no registry, but anything that reaches compat must not find the user's.
export WINCOMPAT_REGISTRY="$build/fuzz-registry"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

failed=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  # The copy grows with what the fuzzer learns; the seeds in the checkout stay as they are.
  cp -n "$root/fuzz/corpus/$target/"* "$corpus/" 2>/dev/null || true
  echo "fuzz: $target for ${seconds}s"
  if ! "$build/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" >"$findings/log" 2>&1; then
    failed+=("$target")
    echo "fuzz: $target FAILED; see $findings/log" >&2
    tail -n 40 "$findings/log" >&2
  else
    grep -E '^stat::(number_of_executed_units|new_units_added)' "$findings/log" | sed "s/^/fuzz: $target /"
    grep -E '^#[0-9]+.*cov: ' "$findings/log" | tail -n 1 | sed "s/^/fuzz: $target last status /"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failures in ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: no findings"
