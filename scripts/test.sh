#!/usr/bin/env bash
# Installs what is missing, then configures, builds and tests both builds: posix natively
# (plain, under AddressSanitizer/UndefinedBehaviorSanitizer and under ThreadSanitizer) and win32 under Wine.
# Exits non-zero on the first failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/setup-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
presets=(${ZRPB_PRESETS:-posix posix-asan posix-tsan win32})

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
  if [ "$preset" = win32 ]; then
    trap stop_wine EXIT
    # Create the prefix once before the tests run in parallel.
    "$root/scripts/wine-run.sh" cmd /c exit 0 >/dev/null 2>&1 || true
  fi
  run_preset "$preset"
done
echo "=== all tests passed"
