#!/usr/bin/env bash
# Builds the benchmarks of the catalogue (posix, Release) in build/posix-bench and runs them.
# Arguments go to the benchmark program, e.g. --benchmark_filter=Enumerate.
# ZRPB_BENCH_WINE=1 also times the bulk installation on win32 under Wine (see the end).
# Benchmarks are measurements, not tests: scripts/test.sh and ctest never run them.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/posix-bench"

"$root/scripts/setup-deps.sh"

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
if ! dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null | grep -q 'install ok installed'; then
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends libbenchmark-dev
fi

cd "$root"
cmake --preset posix -B "$build" -DCMAKE_BUILD_TYPE=Release -DZRPB_BENCH=ON >/dev/null
cmake --build "$build" --target zrpb_bench

# The program touches no registry entry, but keep the emulated one in the build tree anyway.
export WINCOMPAT_REGISTRY="$build/bench-registry"
"$build/bin/zrpb_bench" "$@"

# With ZRPB_BENCH_WINE=1: the bulk installation on win32 under Wine (Release), N copies of the
# lean plugin module installed by the installation tests' host program into a fresh catalogue.
# The host reports the time of the installation call alone (not Wine's start) and the number of
# catalogue writes.
if [ "${ZRPB_BENCH_WINE:-0}" = 1 ]; then
  wine_build="$root/build/win32-bench"
  cmake --preset win32 -B "$wine_build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$wine_build" --target install_host install_lean
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  export WINEPREFIX="$wine_build/wineprefix"
  echo "win32 under Wine: lean modules, installation time, catalogue writes"
  for modules in 100 300 1000; do
    mkdir -p "$scratch/m$modules"
    for ((n = 0; n < modules; n++)); do
      cp "$wine_build/bin/install-test-modules/install_lean.dll" "$scratch/m$modules/lean-$(printf %05d "$n").dll"
    done
    result=$("$root/scripts/wine-run.sh" "$wine_build/bin/install_host.exe" "$scratch/m$modules" .dll 0 0 \
      "$scratch/catalogue-$modules.cfg" 2>&1 >/dev/null | tr -d '\r')
    echo "$modules modules: $result"
  done
fi
