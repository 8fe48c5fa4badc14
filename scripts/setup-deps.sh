#!/usr/bin/env bash
# Installs everything the builds (posix, win32 and win64) need on a Debian machine.
# Idempotent: when every package and the TinyXML sources are already present it only checks
# and returns.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
deps="$root/build/deps"

packages=(
  cmake ninja-build g++ pkg-config dpkg-dev
  libtinyxml-dev libboost-dev googletest libgtest-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix mingw-w64-tools
  wine wine32:i386 wine64 libwine-dev
  clang libclang-rt-14-dev valgrind
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# TinyXML for MinGW is built from Debian's patched sources, which apt-get source needs a
# deb-src entry for. The entry copies the machine's own deb entries, so no archive address
# is ever written down here.
src_list=/etc/apt/sources.list.d/zrpb-deb-src.sources
need_src=0
[ -f "$deps/tinyxml/tinyxml.cpp" ] || need_src=1

if [ ${#missing[@]} -gt 0 ] || [ $need_src -eq 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || as_root dpkg --add-architecture i386
  if [ $need_src -eq 1 ] && [ ! -f "$src_list" ]; then
    for f in /etc/apt/sources.list.d/*.sources; do
      [ "$f" = "$src_list" ] && continue
      sed -n 's/^Types:.*\bdeb\b.*/Types: deb-src/; p' "$f"
      echo
    done | as_root tee "$src_list" >/dev/null
    if [ -f /etc/apt/sources.list ]; then
      grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | as_root tee /etc/apt/sources.list.d/zrpb-deb-src.list >/dev/null || true
    fi
  fi
  as_root apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi

if [ $need_src -eq 1 ]; then
  mkdir -p "$deps"
  tmp=$(mktemp -d "$deps/src.XXXXXX")
  (cd "$tmp" && apt-get source -qq tinyxml >/dev/null)
  dir=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d -name 'tinyxml*' | head -n 1)
  [ -n "$dir" ] && [ -f "$dir/tinyxml.cpp" ] || { echo "setup-deps: tinyxml sources not found" >&2; exit 1; }
  rm -rf "$deps/tinyxml"
  mv "$dir" "$deps/tinyxml"
  rm -rf "$tmp"
fi
echo "setup-deps: all prerequisites present"
