#!/usr/bin/env bash
# Builds the benchmarks of the catalogue (posix, Release) in build/posix-bench and runs them.
# Arguments go to the benchmark program, e.g. --benchmark_filter=Enumerate.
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
exec "$build/bin/zrpb_bench" "$@"
