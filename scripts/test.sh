#!/usr/bin/env bash
# Installs what is missing, then configures, builds and tests every build of CMakePresets.json:
# posix natively (plain, under AddressSanitizer/UndefinedBehaviorSanitizer and under
# ThreadSanitizer), each fuzz target of posix-fuzz for 30 s (ZRPB_FUZZ_SECONDS to change it),
# win32 under Wine in a 32-bit prefix and win64 under 64-bit Wine in a 64-bit prefix; win64's
# tests also build the Windows Installer packages of both bitnesses (scripts/package.sh) and
# install, upgrade and remove them, which needs the win32 build before it.
# ZRPB_PRESETS names a subset.
# Exits non-zero on the first failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/setup-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
# The names listed by `cmake --list-presets`, one per line in quotes.
list_presets() { cmake --list-presets="$1" | sed -n 's/^ *"\([^"]*\)".*/\1/p'; }
presets=(${ZRPB_PRESETS:-$(list_presets build)})
test_presets=" $(list_presets test | tr '\n' ' ') "

run_preset() {
  local preset=$1
  echo "=== $preset: configure, build, test"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  if [[ $test_presets == *" $preset "* ]]; then
    ctest --preset "$preset" -j "$jobs"
  fi
}

wine_prefixes=()
stop_wine() {
  # Only the servers of this run's own prefixes.
  local prefix
  for prefix in "${wine_prefixes[@]}"; do
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  done
}
trap stop_wine EXIT

for preset in "${presets[@]}"; do
  if [ "$preset" = posix-fuzz ]; then
    # The fuzz targets are no ctest tests: each runs for a bounded time on its seeds.
    echo "=== $preset: fuzz each target for ${ZRPB_FUZZ_SECONDS:-30} s"
    scripts/fuzz.sh "${ZRPB_FUZZ_SECONDS:-30}"
    continue
  fi
  case "$preset" in
    win32|win64)
      wine_prefixes+=("$root/build/$preset/wineprefix" "$root/build/$preset/e2e-wineprefix")
      # Create the prefix once before the tests run.
      "$root/scripts/wine-run.sh" "--$preset" cmd /c exit 0 >/dev/null 2>&1 || true
      ;;
  esac
  run_preset "$preset"
  # win64's registry-view and package tests use the win32 build too: once that build is
  # here, its absence is a failure rather than a skip.
  if [ "$preset" = win32 ]; then export ZRPB_REQUIRE_WIN32_BUILD=1; fi
done
echo "=== all tests passed"
