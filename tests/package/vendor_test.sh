#!/usr/bin/env bash
# A plugin vendor's package as the README's "For plugin vendors" describes it: built with wixl
# from the fragment as the README holds it, with the example WAV decoder of each bitness,
# installed in a fresh 64-bit Wine prefix after both ZRPluginBase packages; each bitness's
# tool lists the plugin and records the module; uninstalling the vendor's package takes the
# plugins and records away and leaves ZRPluginBase's packages as they were; and once the
# 32-bit ZRPluginBase package is gone, the vendor's package still uninstalls.
#   vendor_test.sh SOURCE_DIR PACKAGES_DIR WIN32_BIN WIN64_BIN WORK_DIR
set -euo pipefail
source_dir=$1 packages=$2 work=$5
declare -A bins=([win32]=$3 [win64]=$4)

fail() { echo "vendor_test: $*" >&2; exit 1; }
step() { echo "vendor_test: $*"; }

version=$(ls "$packages" | sed -n 's/^ZRPluginBase-\(.*\)-win64\.msi$/\1/p' | sort -V | head -n 1)
[ -n "$version" ] || fail "no ZRPluginBase package in $packages"

rm -rf "$work"
vendor="$work/vendor"
mkdir -p "$vendor/x86" "$vendor/x64"
# The fragment, from the README, as a vendor would copy it.
python3 - "$source_dir/README.md" "$vendor/zrpb_plugins.wxi" <<'PY' || fail "the README has no fragment under \"For plugin vendors\""
import sys
text = open(sys.argv[1], encoding="utf-8").read()
section = text[text.index("## For plugin vendors"):]
start = section.index("```xml\n") + len("```xml\n")
open(sys.argv[2], "w", encoding="utf-8").write(section[start:section.index("```", start)])
PY
cp "${bins[win32]}/plugins/wav_decoder.dll" "$vendor/x86/"
cp "${bins[win64]}/plugins/wav_decoder.dll" "$vendor/x64/"
cat >"$vendor/vendor.wxs" <<'WXS'
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{3E0C5B7A-8D21-4F6E-9A43-1B7C2D9E0F58}" Name="Example decoders" Language="1033" Version="1.0.0"
           Manufacturer="Example vendor" UpgradeCode="{9B4D2E61-0C7F-4A38-B5E9-6D1A3C8F2E07}">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine" />
    <Media Id="1" Cabinet="vendor.cab" EmbedCab="yes" />
    <?include zrpb_plugins.wxi ?>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="VENDORDIR32" Name="Example decoders">
          <Component Id="Plugin32" Guid="{6A2F8C41-D3B5-4E97-8F12-0C4B7E9A3D65}" Win64="no">
            <File Id="VendorPlugin32" Name="wav_decoder.dll" Source="x86/wav_decoder.dll" KeyPath="yes" />
          </Component>
        </Directory>
      </Directory>
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="VENDORDIR64" Name="Example decoders">
          <Component Id="Plugin64" Guid="{D81B3F6E-2A94-4C07-B6E3-95F0A1C7D24B}" Win64="yes">
            <File Id="VendorPlugin64" Name="wav_decoder.dll" Source="x64/wav_decoder.dll" KeyPath="yes" />
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Decoders" Level="1">
      <ComponentRef Id="Plugin32" />
      <ComponentRef Id="Plugin64" />
    </Feature>
  </Product>
</Wix>
WXS
(cd "$vendor" && wixl -a x64 -o "$work/vendor.msi" vendor.wxs) >"$work/wixl.log" 2>&1 ||
  { cat "$work/wixl.log" >&2; fail "wixl could not build the vendor's package from the README's fragment"; }

export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true' EXIT
mkdir -p "$WINEPREFIX"
wineboot -i >/dev/null 2>&1 || true
wineserver -w
win() { winepath -w "$1" 2>/dev/null; }
msiexec() {
  local log="$work/msiexec-$((++runs)).log" status=0
  wine msiexec "$1" "$(win "$2")" /qn /l*v "$(win "$log")" >"$work/msiexec.out" 2>&1 || status=$?
  wineserver -w
  tr -d '\r' <"$work/msiexec.out"
  [ $status -eq 0 ] || fail "msiexec $1 $(basename "$2") failed with status $status (log: $log)"
}
runs=0
declare -A folders=([win32]="$WINEPREFIX/drive_c/Program Files (x86)" [win64]="$WINEPREFIX/drive_c/Program Files")
zrpb() { local bits=$1; shift; wine "${folders[$bits]}/ZRPluginBase/zrpb.exe" "$@" 2>&1 | tr -d '\r'; }
module_of() { win "${folders[$1]}/Example decoders/wav_decoder.dll"; }
decoders='{E25F4F17-BCE0-4940-9921-C9FA6D458ED7}'
wav='{FBE76C38-ACC3-4906-838A-3BE11CCC2117}'

expect_installed() {
  local bits
  for bits in "$@"; do
    zrpb "$bits" list "$decoders" | grep -qF "$wav" || fail "$bits: the vendor's plugin is not listed after its installation"
    zrpb "$bits" modules | grep -qF "$(module_of "$bits")" || fail "$bits: the vendor's module has no record"
  done
}
expect_uninstalled() {
  local bits
  for bits in "$@"; do
    ! zrpb "$bits" list "$decoders" | grep -qF "$wav" || fail "$bits: the vendor's plugin is still listed after its uninstallation"
    ! zrpb "$bits" modules | grep -qF "$(module_of "$bits")" || fail "$bits: the vendor's module's record is still there"
    [ -f "${folders[$bits]}/ZRPluginBase/zrpb.exe" ] && [ -f "${folders[$bits]}/ZRPluginBase/ZRPluginBase.dll" ] ||
      fail "$bits: ZRPluginBase's files went with the vendor's package"
    zrpb "$bits" list >/dev/null || fail "$bits: ZRPluginBase's server no longer answers"
  done
}

step "ZRPluginBase $version of both bitnesses, then the vendor's package"
msiexec /i "$packages/ZRPluginBase-$version-win64.msi"
msiexec /i "$packages/ZRPluginBase-$version-win32.msi"
msiexec /i "$work/vendor.msi"
expect_installed win32 win64

step "the vendor's package uninstalled"
msiexec /x "$work/vendor.msi" >"$work/uninstall.out"
cat "$work/uninstall.out"
# Each module's own DllInstall(FALSE) took its plugin away, which it can only while its file
# is still there: nothing of its record was left for the tool to remove.
for bits in win32 win64; do
  grep -qF "$(module_of "$bits"): uninstalled, 0 registrations of its record removed" "$work/uninstall.out" ||
    fail "$bits: the module's DllInstall(FALSE) did not run before its file was removed"
done
expect_uninstalled win32 win64

step "the vendor's package uninstalled after the 32-bit ZRPluginBase package"
msiexec /i "$work/vendor.msi"
expect_installed win32 win64
msiexec /x "$packages/ZRPluginBase-$version-win32.msi"
msiexec /x "$work/vendor.msi"
expect_uninstalled win64
[ ! -e "${folders[win32]}/Example decoders/wav_decoder.dll" ] || fail "the vendor's 32-bit module was left behind"

wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
step "all checks passed"
