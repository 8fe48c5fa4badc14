#!/usr/bin/env bash
# Builds the benchmarks of the catalogue (posix, Release) in build/posix-bench and runs them.
# Arguments go to the benchmark program, e.g. --benchmark_filter=Enumerate.
# ZRPB_BENCH_WINE=1 also times the bulk installation on win32 under Wine (see the end).
# "scripts/bench.sh goals" instead runs the read and commit goals beside TinyXML's parse and
# save of the same files (five repetitions, medians, the repetitions of all of them run in a
# random order, so that a slow minute of a busy machine does not fall on one benchmark alone
# and skew its ratios), measures peak memory and the tool's
# list and export, and prints the report's table (scripts/bench_report.py); the JSON, the
# report and the plot go to build/posix-bench/goals/.
# "scripts/bench.sh watch" runs the goals of change notification and of the query by interface:
# the query beside T_parse (warm, and the first after a change), and bench/change_probe (change
# latency over 200 changes by another process, to WaitForChange and to Changed, and with
# zrpb register as the writer; over 40 changes to a watcher without notifications; the CPU time
# of a 10 s idle wait), on posix and, with ZRPB_BENCH_WINE=1, on win32 under Wine.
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

# "scripts/bench.sh validate-goals": the validation's goals, timed as whole zrpb processes
# (scripts/bench_validate.py, medians of 3); with ZRPB_BENCH_WINE=1 on the win32 build as well.
if [ "${1:-}" = validate-goals ]; then
  cmake --build "$build"
  python3 "$root/scripts/bench_validate.py" "$build/bin" --repetitions "${ZRPB_BENCH_REPETITIONS:-3}"
  if [ "${ZRPB_BENCH_WINE:-0}" = 1 ]; then
    wine_build="$root/build/win32-bench"
    cmake --preset win32 -B "$wine_build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$wine_build"
    WINEPREFIX="$wine_build/wineprefix" python3 "$root/scripts/bench_validate.py" "$wine_build/bin" \
      --wine "$root/scripts/wine-run.sh" --repetitions "${ZRPB_BENCH_REPETITIONS:-3}"
  fi
  exit 0
fi

# "scripts/bench.sh install-goals": the tool's installation goals, timed as whole zrpb processes
# (scripts/bench_install.py); with ZRPB_BENCH_WINE=1 on the win32 build under Wine as well.
if [ "${1:-}" = install-goals ]; then
  cmake --build "$build"
  python3 "$root/scripts/bench_install.py" "$build/bin" --repetitions "${ZRPB_BENCH_REPETITIONS:-5}"
  if [ "${ZRPB_BENCH_WINE:-0}" = 1 ]; then
    wine_build="$root/build/win32-bench"
    cmake --preset win32 -B "$wine_build" -DCMAKE_BUILD_TYPE=Release -DZRPB_BENCH=ON >/dev/null
    cmake --build "$wine_build"
    WINEPREFIX="$wine_build/wineprefix" python3 "$root/scripts/bench_install.py" "$wine_build/bin" \
      --wine "$root/scripts/wine-run.sh" --repetitions "${ZRPB_BENCH_REPETITIONS:-5}"
  fi
  exit 0
fi

if [ "${1:-}" = goals ]; then
  cmake --build "$build"
  out="$build/goals"
  mkdir -p "$out"
  bin="$build/bin"
  "$bin/zrpb_bench" --benchmark_filter='TinyXml|Enumeration/|CommitFourTexts' --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true --benchmark_out="$out/benchmarks.json" --benchmark_out_format=json

  # Each probe in a process of its own; the tool runs against the module beside it and the
  # catalogue beside the module (the bench build's own, in its own emulated registry).
  probes="$out/probes.jsonl"
  : >"$probes"
  "$bin/zrpb" server register >/dev/null
  catalogue="$bin/ZRPluginBase.cfg"
  category='{BE0C0001-7777-4888-9999-AAAABBBBCCCC}'
  timed() { # label, command...: one JSON line with the wall time and the peak memory
    local label=$1 seconds kib
    shift
    /usr/bin/time -f '%e %M' -o "$out/time.txt" "$@" >/dev/null
    read -r seconds kib <"$out/time.txt"
    printf '{"probe": "tool", "command": "%s", "seconds": %s, "peak_rss_kib": %s}\n' "$label" "$seconds" "$kib" \
      >>"$probes"
  }
  "$bin/zrpb_bench" --write-goal-catalogue "$catalogue" 10000 >/dev/null
  "$bin/zrpb_bench" --peak-after-enumeration "$catalogue" >>"$probes"
  "$bin/zrpb_bench" --peak-after-tinyxml "$catalogue" >>"$probes"
  timed "zrpb list CATEGORY (10,000 plugins)" "$bin/zrpb" list "$category"
  "$bin/zrpb_bench" --write-goal-catalogue "$catalogue" 1 2000 >/dev/null
  timed "zrpb list (2,000 categories)" "$bin/zrpb" list
  timed "zrpb export (2,000 categories)" "$bin/zrpb" export
  rm -f "$catalogue" "$out/time.txt"

  python3 "$root/scripts/bench_report.py" "$out/benchmarks.json" --probes "$probes" --plot "$out/reads.svg" |
    tee "$out/report.md"
  exit 0
fi
if [ "${1:-}" = watch ]; then
  cmake --build "$build" --target change_probe
  cmake --build "$build" --target zrpb ZRPluginBase ZRCollections
  "$build/bin/zrpb_bench" --benchmark_filter='TinyXmlParse/(1000|10000)|QueryByInterface|QueryAfterChange' \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
  probe_folder=$(mktemp -d)
  trap 'rm -rf "$probe_folder"' EXIT
  echo "posix:"
  for mode in latency events; do "$build/bin/change_probe" "$mode" "$probe_folder/$mode" 200; done
  "$build/bin/change_probe" looking "$probe_folder/looking" 40
  "$build/bin/change_probe" idle "$probe_folder/idle" 10
  # zrpb register as the writer: the tool's server registered in a registry of the run's own.
  (
    export WINCOMPAT_REGISTRY="$probe_folder/registry"
    "$build/bin/zrpb" server register >/dev/null
    rm -f "$build/bin/ZRPluginBase.cfg"
    "$build/bin/change_probe" tool "$build/bin/ZRPluginBase.cfg" 200 "$build/bin/zrpb"
    "$build/bin/zrpb" server unregister >/dev/null
    rm -f "$build/bin/ZRPluginBase.cfg"*
  )
  if [ "${ZRPB_BENCH_WINE:-0}" = 1 ]; then
    wine_build="$root/build/win32-bench"
    cmake --preset win32 -B "$wine_build" -DCMAKE_BUILD_TYPE=Release -DZRPB_BENCH=ON >/dev/null
    cmake --build "$wine_build" --target change_probe
    export WINEPREFIX="$wine_build/wineprefix"
    echo "win32 under Wine:"
    for mode in latency events; do
      "$root/scripts/wine-run.sh" "$wine_build/bin/change_probe.exe" "$mode" "Z:$probe_folder/wine-$mode" 200 | tr -d '\r'
    done
    "$root/scripts/wine-run.sh" "$wine_build/bin/change_probe.exe" looking "Z:$probe_folder/wine-looking" 40 | tr -d '\r'
    cmake --build "$wine_build" --target zrpb ZRPluginBase ZRCollections
    "$root/scripts/wine-run.sh" "$wine_build/bin/zrpb.exe" server register >/dev/null
    rm -f "$wine_build/bin/ZRPluginBase.cfg"
    "$root/scripts/wine-run.sh" "$wine_build/bin/change_probe.exe" tool "Z:$wine_build/bin/ZRPluginBase.cfg" 200 \
      "Z:$wine_build/bin/zrpb.exe" | tr -d '\r'
    "$root/scripts/wine-run.sh" "$wine_build/bin/zrpb.exe" server unregister >/dev/null
    rm -f "$wine_build/bin/ZRPluginBase.cfg"*
    "$root/scripts/wine-run.sh" "$wine_build/bin/change_probe.exe" idle "Z:$probe_folder/wine-idle" 10 | tr -d '\r'
  fi
  exit 0
fi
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
