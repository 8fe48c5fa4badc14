#!/usr/bin/env bash
# Installs what is missing, then configures, builds and tests both builds: posix natively
# (plain, under AddressSanitizer/UndefinedBehaviorSanitizer and under ThreadSanitizer) and win32 under Wine;
# then runs each fuzz target for 30 s (posix-fuzz, ZRPB_FUZZ_SECONDS to change it).
# Exits non-zero on the first failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/setup-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
presets=(${ZRPB_PRESETS:-posix posix-asan posix-tsan win32 posix-fuzz})

run_preset() {
  local preset=$1
  echo "=== $preset: configure, build, test"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
}

stop_wine() {
  # Only the server of this build's own prefix.
  WINEPREFIX="$root/build/win32/wineprefix" wineserver -k 2>/dev/null || true
}

for preset in "${presets[@]}"; do
  if [ "$preset" = posix-fuzz ]; then
    # The fuzz targets are no ctest tests: each runs for a bounded time on its seeds.
    echo "=== $preset: fuzz each target for ${ZRPB_FUZZ_SECONDS:-30} s"
    scripts/fuzz.sh "${ZRPB_FUZZ_SECONDS:-30}"
    continue
  fi
  if [ "$preset" = win32 ]; then
    trap stop_wine EXIT
    # Create the prefix once before the tests run in parallel.
    "$root/scripts/wine-run.sh" cmd /c exit 0 >/dev/null 2>&1 || true
  fi
  run_preset "$preset"
done
echo "=== all tests passed"
