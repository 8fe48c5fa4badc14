#!/usr/bin/env bash
# The stress tests run long: writers killed at random moments (at least 200 kills per build),
# 8 processes x 8 threads committing and removing, and many writer processes that only
# commit (64 x 4 x 25 on posix, 8 x 8 x 50 under Wine; ZRPB_STRESS_LOAD=PxTxC sets another
# size), whose run time and longest single wait for the writer lock are printed beside the
# time of the same commits from one thread (ZRPB_STRESS_BASELINE=0 leaves that out), on posix
# and on win32 under Wine. scripts/test.sh runs the same tests with small sizes. GTEST_FILTER
# picks tests (GTEST_FILTER='LoadTest.*' for the load alone). Usage:
#   scripts/stress.sh [kills, default 200] [commits per writer thread, default 50] [preset...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
kills=${1:-200}
commits=${2:-50}
shift 2 || shift $# || true
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(posix win32)

scripts/setup-deps.sh
export ZRPB_STRESS_KILLS=$kills ZRPB_STRESS_COMMITS=$commits
export ZRPB_STRESS_BASELINE=${ZRPB_STRESS_BASELINE:-1}
for preset in "${presets[@]}"; do
  case "$preset" in
    win*) load=${ZRPB_STRESS_LOAD:-8x8x50} ;;
    *) load=${ZRPB_STRESS_LOAD:-64x4x25} ;;
  esac
  echo "=== $preset: stress, $kills kills, $commits commits per writer thread, load $load"
  cmake --preset "$preset" -DZRPB_STRESS_TIMEOUT=7200 >/dev/null
  cmake --build --preset "$preset" --target stress_tests stress_worker
  if [ "$preset" = win32 ]; then
    trap 'WINEPREFIX="$root/build/win32/wineprefix" wineserver -k 2>/dev/null || true' EXIT
    "$root/scripts/wine-run.sh" cmd /c exit 0 >/dev/null 2>&1 || true
  fi
  # ctest passes the environment through, and the Wine prefix and timeouts are its own.
  log="$root/build/$preset/stress.log"
  status=0
  ZRPB_STRESS_LOAD=$load ctest --preset "$preset" -R '^stress_tests$' --timeout 7200 -V >"$log" 2>&1 || status=1
  grep -E 'test:|OK \]|FAILED|Failure|Test time' "$log" | sed 's/^[0-9]*: //' || true
  [ "$status" -eq 0 ] || { echo "stress: $preset failed; see $log" >&2; exit 1; }
done
echo "stress: all passed"
