#!/usr/bin/env bash
# A 32-bit and a 64-bit server registered in one 64-bit Wine prefix: each bitness's host (its
# zrpb) activates its own server, whose catalogue sits beside it, and unregistering one
# bitness leaves the other's registration in place.
#   registry_views.sh WIN32_BIN WIN64_BIN WORK_DIR
# Exits 77 (skipped) when the win32 build is not there, unless ZRPB_REQUIRE_WIN32_BUILD is set.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
win32_bin=$1
win64_bin=$2
work=$3

if [ ! -f "$win32_bin/zrpb.exe" ] || [ ! -f "$win32_bin/ZRPluginBase.dll" ]; then
  echo "registry_views: no win32 build in $win32_bin (build the win32 preset first)" >&2
  [ -n "${ZRPB_REQUIRE_WIN32_BUILD:-}" ] && exit 1
  exit 77
fi

export WINEPREFIX="$work/wineprefix"
trap 'wineserver -k 2>/dev/null || true' EXIT
rm -rf "$work"
mkdir -p "$work/x86" "$work/x64"
cp "$win32_bin"/{zrpb.exe,ZRPluginBase.dll,ZRCollections.dll} "$work/x86/"
cp "$win64_bin"/{zrpb.exe,ZRPluginBase.dll,ZRCollections.dll} "$work/x64/"

run() { "$here/../../scripts/wine-run.sh" --win64 "$@"; }
zrpb32() { run "$work/x86/zrpb.exe" "$@"; }
zrpb64() { run "$work/x64/zrpb.exe" "$@"; }
fail() { echo "registry_views: $*" >&2; exit 1; }

decoders='{E25F4F17-BCE0-4940-9921-C9FA6D458ED7}'
wav='{FBE76C38-ACC3-4906-838A-3BE11CCC2117}'

zrpb32 server register >/dev/null
zrpb64 server register >/dev/null
# The same plugin, told apart by the company each bitness's catalogue stores for it.
zrpb32 register "$wav" "$decoders" --company x86 >/dev/null
zrpb64 register "$wav" "$decoders" --company x64 >/dev/null
[ -f "$work/x86/ZRPluginBase.cfg" ] || fail "the 32-bit host wrote no catalogue beside the 32-bit server"
[ -f "$work/x64/ZRPluginBase.cfg" ] || fail "the 64-bit host wrote no catalogue beside the 64-bit server"
zrpb32 show "$wav" "$decoders" | grep -q x86 || fail "the 32-bit host does not read the 32-bit catalogue"
zrpb64 show "$wav" "$decoders" | grep -q x64 || fail "the 64-bit host does not read the 64-bit catalogue"

# Unregistering the 32-bit server leaves the 64-bit one, and the other way round.
zrpb32 server unregister >/dev/null
if zrpb32 list >/dev/null 2>&1; then fail "the 32-bit server is still activated after unregistering it"; fi
zrpb64 show "$wav" "$decoders" | grep -q x64 || fail "unregistering the 32-bit server removed the 64-bit one"

zrpb32 server register >/dev/null
zrpb64 server unregister >/dev/null
if zrpb64 list >/dev/null 2>&1; then fail "the 64-bit server is still activated after unregistering it"; fi
zrpb32 show "$wav" "$decoders" | grep -q x86 || fail "unregistering the 64-bit server removed the 32-bit one"
zrpb32 server unregister >/dev/null
echo "registry_views: each bitness activates its own server"
