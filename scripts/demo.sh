#!/usr/bin/env bash
# The catalogue at work: installs what is missing, builds, registers the servers, installs
# the example plugins into a fresh catalogue, shows what it holds, validates them, and runs a
# host that creates each plugin and calls it.
#   scripts/demo.sh           the posix build
#   scripts/demo.sh --win32   the win32 build, run under Wine in a 32-bit prefix
#   scripts/demo.sh --win64   the win64 build, run under 64-bit Wine in a 64-bit prefix
# Everything happens in a temporary copy of the build's bin folder, with a registry of the
# demo's own (an emulated registry file on posix, a Wine prefix of its own on Windows), so
# neither the build tree's catalogue nor a user's registry is touched. ZRPB_BUILD_DIR names
# another build folder than build/<preset>.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

preset=posix
case "${1:-}" in
  "") ;;
  --win32) preset=win32 ;;
  --win64) preset=win64 ;;
  *) echo "usage: scripts/demo.sh [--win32|--win64]" >&2; exit 2 ;;
esac

"$root/scripts/setup-deps.sh"
build=${ZRPB_BUILD_DIR:-$root/build/$preset}
(cd "$root" && cmake --preset "$preset" -B "$build" >/dev/null)
# Only what the demo runs, not the test suites.
cmake --build "$build" --target zrpb_runtime -j "$(nproc 2>/dev/null || echo 2)"

# zrpb install loads only modules that no one but the administrators and the caller can change
# (README, "Which modules zrpb loads"). Under Wine a world-writable /tmp has no sticky bit, so
# there the copy goes into the build tree; as a user other than root, whose Wine sees the root's
# folders above as owned by ANONYMOUS LOGON, the check is waived.
untrusted=()
if [ "$preset" != posix ]; then
  copy=$(mktemp -d "$build/zrpb-demo.XXXXXX")
  [ "$(id -u)" -eq 0 ] || untrusted=(--allow-untrusted)
else
  copy=$(mktemp -d "${TMPDIR:-/tmp}/zrpb-demo.XXXXXX")
fi
demo_prefix=
cleanup() {
  # Only the Wine server of the demo's own prefix.
  if [ -n "$demo_prefix" ]; then WINEPREFIX="$demo_prefix" wineserver -k 2>/dev/null || true; fi
  rm -rf "$copy"
}
trap cleanup EXIT
cp -R "$build/bin/." "$copy/"

if [ "$preset" != posix ]; then
  demo_prefix="$build/demo-wineprefix"
  export WINEPREFIX="$demo_prefix"
  ext=.dll
  zrpb() { "$root/scripts/wine-run.sh" "--$preset" "$copy/zrpb.exe" "$@"; }
  host() { "$root/scripts/wine-run.sh" "--$preset" "$copy/run_plugins.exe" "$@"; }
  # The prefix is made with the build's bitness before anything else of Wine's runs in it.
  "$root/scripts/wine-run.sh" "--$preset" cmd /c exit 0 >/dev/null 2>&1 || true
  # The tool takes Windows paths; Wine reaches the Unix file system through drive Z:.
  plugins=$(winepath -w "$copy/plugins" 2>/dev/null || echo "Z:$copy/plugins")
else
  export WINCOMPAT_REGISTRY="$copy/registry"
  ext=.so
  zrpb() { "$copy/zrpb" "$@"; }
  host() { "$copy/run_plugins" "$@"; }
  plugins="$copy/plugins"
fi

step() { printf '\n$ zrpb %s\n' "$*"; zrpb "$@"; }

step server register
step install "$plugins" --ext "$ext" "${untrusted[@]}"
step list
categories=$(zrpb list | awk '{ print $1 }')
first_plugin=
first_category=
for category in $categories; do
  step list "$category"
  if [ -z "$first_plugin" ]; then
    first_plugin=$(zrpb list "$category" | awk 'NR == 2 { print $1 }')
    first_category=$category
  fi
done
if [ -z "$first_plugin" ]; then
  echo "demo: the installation registered no plugins" >&2
  exit 1
fi
step show "$first_plugin" "$first_category"

# Every installed module checked against the plugin API and its registrations, in a worker.
step validate --installed --level 10

# A host at work: it creates each plugin by its CLSID and calls it. A plugin registered by hand
# has no class, and the host says so and goes on.
step register "{0B1E8D2C-5A64-4F3B-9D21-7C0E6A4B3F10}" "{E25F4F17-BCE0-4940-9921-C9FA6D458ED7}" --name "EN=Registered By Hand"
printf '\n$ run_plugins\n'
host
