#!/usr/bin/env bash
# Builds both packages in three versions from the release builds (scripts/package.sh builds
# them: build/win32-release and build/win64-release), checks the components they share and the
# files' versions, signs the latest version and verifies its signatures, and runs package_test.sh for each bitness and vendor_test.sh (at the same
# time: each has a prefix of its own). The hosts that list the plugins and the vendor's example
# modules come from the win32 and win64 builds.
#   packages_test.sh SOURCE_DIR WIN32_BUILD WIN64_BUILD VERSION LATER_VERSION LATEST_VERSION WORK_DIR
# Exits 77 (skipped) when the win32 build is not there, unless ZRPB_REQUIRE_WIN32_BUILD is set.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$1 win32_build=$2 win64_build=$3 version=$4 later=$5 latest=$6 work=$7

fail() { echo "msi_packages: $*" >&2; exit 1; }
for f in zrpb.exe ZRPluginBase.dll ZRPluginBase.tlb host_list_plugins.exe; do
  if [ ! -f "$win32_build/bin/$f" ]; then
    echo "msi_packages: no win32 build in $win32_build (build the win32 preset first)" >&2
    [ -n "${ZRPB_REQUIRE_WIN32_BUILD:-}" ] && exit 1
    exit 77
  fi
done

rm -rf "$work"
mkdir -p "$work"
packages="$work/packages"
started=$SECONDS
# The latest version is signed with a throwaway certificate whose key has a passphrase.
signer="$work/signer"
mkdir -p "$signer"
printf 'throwaway passphrase' >"$signer/passphrase"
openssl req -x509 -newkey rsa:2048 -days 2 -subj "/CN=ZRPluginBase test signer" -addext extendedKeyUsage=codeSigning \
  -keyout "$signer/key.pem" -out "$signer/cert.pem" -passout "file:$signer/passphrase" >"$signer/openssl.log" 2>&1 ||
  { cat "$signer/openssl.log" >&2; fail "openssl could not make a certificate"; }
# The first run builds the release trees; the later versions are packaged from the same files.
build=()
for v in "$version" "$later" "$latest"; do
  signing=()
  [ "$v" = "$latest" ] && signing=(--sign "$signer/cert.pem" "$signer/key.pem" --sign-password-file "$signer/passphrase")
  "$source_dir/scripts/package.sh" "${build[@]}" --version "$v" --output "$packages" "${signing[@]}" >"$work/package-$v.log" 2>&1 ||
    { cat "$work/package-$v.log" >&2; fail "scripts/package.sh --version $v failed"; }
  build=(--no-build)
done
grep -q "^package: not signed: no certificate given" "$work/package-$version.log" || fail "an unsigned run did not say it signed nothing"
verify() { osslsigncode verify -CAfile "$signer/cert.pem" -in "$1" >"$signer/verify.log" 2>&1; }
# The staged files are those of the last, signed run.
for f in "$packages"/work/win{32,64}/files/*.{dll,exe} "$packages"/ZRPluginBase-"$latest"-win{32,64}.msi; do
  verify "$f" || { cat "$signer/verify.log" >&2; fail "$(basename "$f") does not verify against the signing certificate"; }
done
! verify "$packages/ZRPluginBase-$version-win64.msi" || fail "an unsigned package verifies"
echo "msi_packages: packages built in $((SECONDS - started)) s"
python3 "$here/shared_components.py" "$packages/ZRPluginBase-$version-win32.msi" "$packages/ZRPluginBase-$version-win64.msi" \
  >"$work/shared.log" || { cat "$work/shared.log" >&2; fail "the packages' shared components are not what 64-bit Windows needs"; }

# The release build's files, with their versions in the File table.
for arch in win32 win64; do
  objdump=i686-w64-mingw32-objdump
  [ "$arch" = win64 ] && objdump=x86_64-w64-mingw32-objdump
  for f in ZRPluginBase.dll ZRCollections.dll zrpb.exe; do
    ! "$objdump" -p "$packages/work/$arch/files/$f" | grep -qwE "_w?assert" || fail "the $arch package's $f is a build with assertions"
    got=$(msiinfo export "$packages/ZRPluginBase-$later-$arch.msi" File | awk -F'\t' -v f="$f" '$1 == f { print $5 }')
    [ "$got" = "$version.0" ] || fail "the $arch package's File table gives $f version '$got' instead of $version.0"
  done
done

pids=()
for arch in win32 win64; do
  "$here/package_test.sh" "$arch" "$packages" "$win32_build/bin" "$win64_build/bin" "$work/$arch" >"$work/$arch.log" 2>&1 &
  pids+=($!)
done
"$here/vendor_test.sh" "$source_dir" "$packages" "$win32_build/bin" "$win64_build/bin" "$work/vendor" >"$work/vendor.log" 2>&1 &
pids+=($!)
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
cat "$work/win32.log" "$work/win64.log" "$work/vendor.log"
[ $status -eq 0 ] || fail "a package test failed"
echo "msi_packages: both packages pass, in $((SECONDS - started)) s"
