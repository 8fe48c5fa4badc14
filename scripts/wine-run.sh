#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of the build tree, so tests never touch a
# user's prefix and every run starts from the same registry.
#   scripts/wine-run.sh [--win32|--win64] program [args...]
# --win32 (the default) runs in a 32-bit prefix (WINEARCH=win32), build/win32/wineprefix
# unless WINEPREFIX names another; --win64 in a 64-bit one, build/win64/wineprefix. `wine`
# starts the loader that matches each executable, so a 64-bit prefix runs both kinds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=win32
case "${1:-}" in
  --win32) shift ;;
  --win64) arch=win64; shift ;;
esac
export WINEPREFIX="${WINEPREFIX:-$root/build/$arch/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=$arch
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi
# A prefix keeps the architecture it was made with; a 32-bit one cannot run 64-bit programs.
if ! grep -qx "#arch=$arch" "$WINEPREFIX/system.reg"; then
  echo "wine-run: $WINEPREFIX is not a $arch prefix; remove it to have it made again" >&2
  exit 1
fi
exec wine "$@"
