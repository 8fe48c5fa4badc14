#!/usr/bin/env bash
# Installs everything the builds (posix, win32 and win64) and the Windows Installer packages
# need on a Debian machine.
# Idempotent: when every package and the TinyXML sources are already present it only checks
# and returns. Quiet: one line per step; the package manager's output only when a step fails.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
deps="$root/build/deps"

packages=(
  cmake ninja-build g++ pkg-config dpkg-dev python3
  libtinyxml-dev libboost-dev googletest libgtest-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix mingw-w64-tools
  wine wine32:i386 wine64 libwine-dev
  wixl msitools osslsigncode openssl
  clang libclang-rt-14-dev valgrind
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# step TEXT COMMAND...: says what it does in one line and keeps the command's output, which
# it shows only if the command fails.
step_log=$(mktemp)
trap 'rm -f "$step_log"' EXIT
step() {
  local text=$1
  shift
  echo "setup-deps: $text"
  if ! "$@" >"$step_log" 2>&1; then
    cat "$step_log" >&2
    echo "setup-deps: failed: $text" >&2
    exit 1
  fi
}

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

write_src_list() {
  for f in /etc/apt/sources.list.d/*.sources; do
    [ "$f" = "$src_list" ] && continue
    sed -n 's/^Types:.*\bdeb\b.*/Types: deb-src/; p' "$f"
    echo
  done | as_root tee "$src_list" >/dev/null
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | as_root tee /etc/apt/sources.list.d/zrpb-deb-src.list >/dev/null || true
  fi
}

fetch_tinyxml() {
  mkdir -p "$deps"
  local tmp dir
  tmp=$(mktemp -d "$deps/src.XXXXXX")
  (cd "$tmp" && apt-get source -qq tinyxml)
  dir=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d -name 'tinyxml*' | head -n 1)
  [ -n "$dir" ] && [ -f "$dir/tinyxml.cpp" ] || { echo "tinyxml sources not found in $tmp"; return 1; }
  rm -rf "$deps/tinyxml"
  mv "$dir" "$deps/tinyxml"
  rm -rf "$tmp"
}

if [ ${#missing[@]} -gt 0 ] || [ $need_src -eq 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || step "adding the i386 architecture (wine32)" as_root dpkg --add-architecture i386
  if [ $need_src -eq 1 ] && [ ! -f "$src_list" ]; then
    step "adding source entries for TinyXML's Debian sources" write_src_list
  fi
  step "updating the package lists" as_root apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    step "installing ${#missing[@]} packages: ${missing[*]}" \
      as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi

[ $need_src -eq 1 ] && step "unpacking Debian's TinyXML sources into build/deps" fetch_tinyxml
echo "setup-deps: all prerequisites present"
