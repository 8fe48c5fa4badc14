#!/usr/bin/env bash
# Builds the Windows Installer packages ZRPluginBase-<version>-win32.msi and -win64.msi from
# the release builds, into build/packages/ (or --output DIR).
#   scripts/package.sh [--version X.Y.Z] [--output DIR] [--no-build] [--win32-build DIR] [--win64-build DIR]
#                      [--sign CERT KEY [--sign-password-file FILE] [--timestamp URL]]
# Without --no-build it first installs what is missing and builds the servers, their type
# libraries and the tool of the release presets win32-release and win64-release (optimised,
# without assertions; build/win32-release and build/win64-release). --no-build takes the builds
# as they are, from the folders given (by default the release trees). --version overrides the
# project's version (a test builds a later package from the same binaries that way); the
# files keep the version their resources were built with.
# The File table's versions come from the files' version resources (file_versions.py).
# --sign signs every DLL and exe before they are packed, and then both packages, with
# osslsigncode (Authenticode, SHA-256): CERT and KEY are PEM files; a key's passphrase comes
# from the environment variable ZRPB_SIGN_PASSWORD or from --sign-password-file, never from the
# command line. --timestamp URL has a timestamp server countersign; without it there is no
# timestamp. Without --sign nothing is signed, and the script says so.
#
# No registry entry is written down for the packages: each package's Registry table is made
# from what `zrpb server register` and `zrpb typelib register` write into a fresh Wine prefix
# of the package's bitness (packaging/msi/registry_record.py), so the package cannot differ
# from self-registration. The records are made again when a build's binaries change.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
msi="$root/packaging/msi"
out="$root/build/packages"
version=
build=1
cert= key= password_file= timestamp=
declare -A builds=([win32]="$root/build/win32-release" [win64]="$root/build/win64-release")
while [ $# -gt 0 ]; do
  case "$1" in
    --version) version=$2; shift 2 ;;
    --output) out=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    --win32-build) builds[win32]=$2; shift 2 ;;
    --win64-build) builds[win64]=$2; shift 2 ;;
    --sign) cert=$2 key=$3; shift 3 ;;
    --sign-password-file) password_file=$2; shift 2 ;;
    --timestamp) timestamp=$2; shift 2 ;;
    *) echo "usage: scripts/package.sh [--version X.Y.Z] [--output DIR] [--no-build] [--win32-build DIR] [--win64-build DIR]" \
            "[--sign CERT KEY [--sign-password-file FILE] [--timestamp URL]]" >&2
       exit 2 ;;
  esac
done
if [ -n "$cert" ]; then
  for f in "$cert" "$key" ${password_file:+"$password_file"}; do
    [ -f "$f" ] || { echo "package: $f: no such file" >&2; exit 2; }
  done
  # The build step works from the source tree.
  cert=$(realpath "$cert") key=$(realpath "$key")
  [ -z "$password_file" ] || password_file=$(realpath "$password_file")
  command -v osslsigncode >/dev/null ||
    { echo "package: osslsigncode is missing (Debian package osslsigncode; scripts/setup-deps.sh installs it)" >&2; exit 1; }
elif [ -n "$password_file$timestamp" ]; then
  echo "package: --sign-password-file and --timestamp go with --sign CERT KEY" >&2
  exit 2
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
work="$out/work"
step() { echo "package: $*"; }

if [ $build -eq 1 ]; then
  "$root/scripts/setup-deps.sh"
  # The presets are those of the source tree, wherever the script is started from.
  cd "$root"
  for arch in win32 win64; do
    step "building $arch"
    log="$out/build-$arch.log"
    { cmake --preset "$arch-release" && cmake --build --preset "$arch-release"; } >"$log" 2>&1 ||
      { cat "$log" >&2; echo "package: building $arch failed" >&2; exit 1; }
  done
fi
command -v wixl >/dev/null || { echo "package: wixl is missing (Debian package wixl; scripts/setup-deps.sh installs it)" >&2; exit 1; }

project_version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "${builds[$1]}/CMakeCache.txt"; }
[ "$(project_version win32)" = "$(project_version win64)" ] ||
  { echo "package: the win32 and win64 builds are of different versions; build both again" >&2; exit 1; }
[ -n "$version" ] || version=$(project_version win64)
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "package: version \"$version\" is not X.Y.Z" >&2; exit 2; }

binaries=(ZRPluginBase.dll ZRCollections.dll ZRPluginBase.tlb ZRCollections.tlb zrpb.exe)
# The licences of what the binaries carry: TinyXML, and the MinGW-w64 and GCC run-times,
# which are linked in statically.
licenses=(
  "TinyXML.txt=$root/build/deps/tinyxml/debian/copyright"
  "MinGW-w64 runtime.txt=/usr/share/doc/mingw-w64-common/copyright"
  "GCC runtime.txt=/usr/share/doc/gcc-mingw-w64-base/copyright"
)

# sign FILE: signs it in place. The passphrase reaches osslsigncode through a file
# descriptor, so that it shows in no process's command line.
sign() {
  local signed="$1.signed" options=(-certs "$cert" -key "$key" -h sha256 -n ZRPluginBase)
  [ -n "$timestamp" ] && options+=(-ts "$timestamp")
  rm -f "$signed"
  if [ -n "$password_file" ]; then
    osslsigncode sign "${options[@]}" -readpass "$password_file" -in "$1" -out "$signed"
  elif [ -n "${ZRPB_SIGN_PASSWORD:-}" ]; then
    osslsigncode sign "${options[@]}" -readpass <(printf '%s' "$ZRPB_SIGN_PASSWORD") -in "$1" -out "$signed"
  else
    osslsigncode sign "${options[@]}" -in "$1" -out "$signed"
  fi >"$signed.log" 2>&1 || { cat "$signed.log" >&2; echo "package: signing $1 failed" >&2; exit 1; }
  rm -f "$signed.log"
  mv "$signed" "$1"
}

stage() {
  local arch=$1 bin="${builds[$1]}/bin" files="$work/$1/files" entry
  for f in "${binaries[@]}"; do
    [ -f "$bin/$f" ] || { echo "package: $bin/$f is missing (build the $arch preset)" >&2; exit 1; }
  done
  rm -rf "$files"
  mkdir -p "$files/licenses"
  cp "${binaries[@]/#/$bin/}" "$root/README.md" "$files/"
  # A build may carry debug information and symbols, which a machine's installation has no use for.
  local strip=i686-w64-mingw32-strip
  [ "$arch" = win64 ] && strip=x86_64-w64-mingw32-strip
  "$strip" "$files"/*.dll "$files"/*.exe
  if [ -n "$cert" ]; then
    for f in "$files"/*.dll "$files"/*.exe; do sign "$f"; done
  fi
  for entry in "${licenses[@]}"; do cp "${entry#*=}" "$files/licenses/${entry%%=*}"; done
}

# What registration writes, recorded in a prefix of its own that is removed afterwards.
record() {
  local arch=$1 dir="$work/$1"
  local prefix="$dir/prefix" folder='C:\Program Files\ZRPluginBase'
  rm -rf "$prefix"
  mkdir -p "$prefix"
  local installed="$prefix/drive_c/Program Files/ZRPluginBase" status=0
  export WINEPREFIX="$prefix" WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  cp "$prefix/system.reg" "$dir/before.reg"
  mkdir -p "$installed"
  cp "${binaries[@]/#/$dir/files/}" "$installed/"
  # Server registration first: the type libraries' registration then rewrites the dual
  # interfaces' proxy/stub class, as it does on a machine set up by hand.
  { wine "$installed/zrpb.exe" server register && wine "$installed/zrpb.exe" typelib register; } >"$dir/register.log" 2>&1 ||
    status=$?
  # The registry reaches system.reg when the prefix's server ends.
  wineserver -w
  if [ $status -ne 0 ]; then
    cat "$dir/register.log" >&2
    echo "package: registering the $arch build failed" >&2
    return 1
  fi
  python3 "$msi/registry_record.py" record "$dir/before.reg" "$prefix/system.reg" --arch "$arch" \
    --folder "$folder" -o "$dir/registration.json"
  rm -rf "$prefix" "$dir/before.reg"
}

pids=()
for arch in win32 win64; do
  stage "$arch"
  current="$work/$arch/registration.json"
  stale=0
  [ -f "$current" ] || stale=1
  for f in "${binaries[@]/#/${builds[$arch]}/bin/}" "$msi/registry_record.py"; do [ "$f" -nt "$current" ] && stale=1; done
  if [ $stale -eq 1 ]; then
    step "recording what registration writes ($arch)"
    rm -f "$current"
    # Each in a process of its own, for its own Wine environment.
    (record "$arch") &
    pids+=($!)
  fi
done
for pid in "${pids[@]}"; do wait "$pid"; done
for arch in win32 win64; do
  [ -f "$work/$arch/registration.json" ] || { echo "package: no registration record for $arch" >&2; exit 1; }
done

python3 "$msi/make_wxs.py" --version "$version" --win32 "$work/win32/registration.json" \
  --win64 "$work/win64/registration.json" --files32 "$work/win32/files" --files64 "$work/win64/files" --out "$work"
for arch in win32 win64; do
  name="ZRPluginBase-$version-$arch"
  step "building $name.msi"
  wixl_arch=x86
  [ "$arch" = win64 ] && wixl_arch=x64
  (cd "$work/$arch/files" && wixl -a "$wixl_arch" -o "$out/$name.msi" "$work/$name.wxs")
  python3 "$msi/file_versions.py" stamp "$out/$name.msi" "$work/$arch/files"
  [ -z "$cert" ] || sign "$out/$name.msi"
done
if [ -n "$cert" ]; then
  step "signed every DLL and exe and both packages with $(basename "$cert")${timestamp:+, timestamped by $timestamp}"
else
  step "not signed: no certificate given (--sign CERT KEY)"
fi
step "done: $out/ZRPluginBase-$version-win32.msi and -win64.msi"
