#!/usr/bin/env bash
# The Windows Installer package of one bitness, in a fresh Wine prefix of that bitness, as an
# administrator meets it: a silent install into a folder of the command line (which wins over a
# folder the registry names) writes exactly what registration writes and records its folder,
# the installed zrpb registers a plugin that the host example and a script (by ProgID) list,
# a later version finds the folder by the registered server (as after 1.0, which recorded no
# folder) and the next by the recorded folder, each keeping the catalogue there, a repair puts
# back a deleted server and its entry, the earliest version then refuses, and the uninstall
# takes away every entry and file of the package but the catalogue.
# win64 goes on with the win32 package beside it in the same 64-bit prefix.
#   package_test.sh win32|win64 PACKAGES_DIR WIN32_BIN WIN64_BIN WORK_DIR
# PACKAGES_DIR holds three versions of each package (scripts/package.sh) and, in work/, the
# records of what registration writes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
record_tool="$here/../../packaging/msi/registry_record.py"
arch=$1 packages=$2 work=$5
declare -A bins=([win32]=$3 [win64]=$4)

fail() { echo "package_test($arch): $*" >&2; exit 1; }
step() { echo "package_test($arch): $*"; }

versions=($(ls "$packages" | sed -n "s/^ZRPluginBase-\(.*\)-$arch\.msi$/\1/p" | sort -V))
[ ${#versions[@]} -eq 3 ] || fail "expected three versions of the $arch package in $packages, found ${versions[*]:-none}"
old=${versions[0]} mid=${versions[1]} new=${versions[2]}
msi() { echo "$packages/ZRPluginBase-$1-$2.msi"; }

export WINEPREFIX="$work/prefix" WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true' EXIT
wineserver -k 2>/dev/null || true
rm -rf "$work"
mkdir -p "$WINEPREFIX"
wineboot -i >/dev/null 2>&1 || true
wineserver -w
win() { winepath -w "$1" 2>/dev/null; }

# Where each package installs in this prefix: the 32-bit one in the 32-bit Program Files, or
# the folder of custom[bitness] while that is set.
declare -A custom=()
folder_of() {
  if [ -n "${custom[$1]:-}" ]; then echo "$WINEPREFIX/drive_c/${custom[$1]}"
  elif [ "$1" = win32 ] && [ "$arch" = win64 ]; then echo "$WINEPREFIX/drive_c/Program Files (x86)/ZRPluginBase"
  else echo "$WINEPREFIX/drive_c/Program Files/ZRPluginBase"; fi
}
windows_folder_of() { local f; f=$(folder_of "$1"); echo "C:\\${f#$WINEPREFIX/drive_c/}" | tr / '\\'; }
# The registry of the package's own view (reg.exe is a 32-bit program).
reg() { wine reg "$@" "/reg:${arch#win}" >/dev/null 2>&1; }
reg_value() { wine reg query "$1" /v "$2" "/reg:${arch#win}" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }
zrpb() { local bits=$1; shift; wine "$(folder_of "$bits")/zrpb.exe" "$@" | tr -d '\r'; }
host() { wine "${bins[$1]}/host_list_plugins.exe" "$decoders" | tr -d '\r'; }
# A built-in program named without a path starts under the 32-bit loader.
script() {
  local loader=wine
  [ "$1" = win64 ] && loader=${ZRPB_WINE64:-/usr/lib/wine/wine64}
  "$loader" cscript //nologo "$(win "$work/$2")" "$decoders" | tr -d '\r'
}
cat >"$work/list.js" <<'JS'
var service = new ActiveXObject("ZRPluginBase.Registration");
var plugins = service.EnumeratePluginsStr(WScript.Arguments(0));
while (plugins.MoveNext()) {
    var plugin = plugins.GetCurrent();
    WScript.Echo(plugin.GetPluginClsidStr() + "  " + plugin.GetVisibleNames().Item("EN"));
}
JS

# msiexec's exit status, with its log kept for the messages.
msiexec() {
  local log="$work/msiexec-$((++msiexec_runs)).log" status=0
  wine msiexec "$1" "$(win "$2")" "${@:3}" /qn /l*v "$(win "$log")" || status=$?
  wineserver -w
  last_log=$log
  return $status
}
msiexec_runs=0
# The versions of this bitness's product among the installed programs (Wine keeps each
# product's entry twice, under Uninstall and in the installer's own data).
installed_versions() {
  local title="32-bit"
  [ "$arch" = win64 ] && title="64-bit"
  awk -v name="\"DisplayName\"=\"ZRPluginBase ($title)\"" 'BEGIN { RS = "" }
    index($0, name) && match($0, /"DisplayVersion"="[^"]*"/) { print substr($0, RSTART + 18, RLENGTH - 19) }' "$1" | sort -u
}
snapshot() { wineserver -w; cp "$WINEPREFIX/system.reg" "$work/$1.reg"; }
installed_record() {
  snapshot "$1"
  python3 "$record_tool" record "$work/clean.reg" "$work/$1.reg" --arch "$arch" \
    --folder "$(windows_folder_of "$arch")" -o "$work/$1.json"
  python3 "$record_tool" compare "$packages/work/$arch/registration.json" "$work/$1.json" ||
    fail "$2: the registry holds other entries than registration writes"
}

decoders='{E25F4F17-BCE0-4940-9921-C9FA6D458ED7}'
wav='{FBE76C38-ACC3-4906-838A-3BE11CCC2117}'
# Registered by the installed tool, named after the bitness that registered it.
register_plugin() { zrpb "$1" register "$wav" "$decoders" --name "EN=$1 decoder" --property SortOrder=10 >/dev/null; }
expect_listed() {
  local bits=$1 what=$2 want="$wav  $1 decoder" got
  got=$(host "$bits") || fail "$what: the $bits host example failed"
  [ "$got" = "$want" ] || fail "$what: the $bits host example listed '$got' instead of '$want'"
  got=$(script "$bits" list.js) || fail "$what: the $bits script host could not create ZRPluginBase.Registration"
  [ "$got" = "$want" ] || fail "$what: the $bits script listed '$got' instead of '$want'"
}
package_files=(ZRPluginBase.dll ZRCollections.dll ZRPluginBase.tlb ZRCollections.tlb zrpb.exe README.md licenses)
expect_removed() {
  local folder f
  folder=$(folder_of "$1")
  for f in "${package_files[@]}"; do [ ! -e "$folder/$f" ] || fail "$2: $f is still installed"; done
  [ -f "$folder/ZRPluginBase.cfg" ] || fail "$2: the catalogue went with the package"
}
expect_no_leftovers() {
  snapshot "$1"
  python3 "$record_tool" leftovers "$work/clean.reg" "$work/$1.reg" >"$work/$1.leftovers" ||
    { cat "$work/$1.leftovers" >&2; fail "$2: entries of the package are left in the registry"; }
}

# The script host registers its own type library when it first runs: before the clean state,
# so that the records compare what the packages write alone.
: >"$work/empty.js"
script win32 empty.js >/dev/null
[ "$arch" = win64 ] && script win64 empty.js >/dev/null
snapshot clean
install_key='HKLM\Software\ZRPluginBase'
server_key=$(python3 -c 'import json, sys
print(next("HKLM\\Software\\Classes\\CLSID\\" + r[4] + "\\InprocServer32" for r in json.load(open(sys.argv[1]))
           if r[1].lower() == "zrpluginbase.registration\\clsid"))' "$packages/work/$arch/registration.json")
# The folder the package recorded, and Add/Remove Programs' entry of the product installed.
expect_recorded_folder() {
  local want got
  want="$(windows_folder_of "$arch")\\"
  got=$(reg_value "$install_key" InstallDir)
  [ "$got" = "$want" ] || fail "$1: the package recorded its folder as '$got' instead of '$want'"
  # Backslashes are doubled in the registry's file.
  local escaped
  escaped=$(printf '%s' "$want" | sed 's/\\/\\\\/g')
  grep -qF "\"InstallLocation\"=\"$escaped\"" "$work/$2.reg" || fail "$1: Add/Remove Programs shows no install location $want"
  grep -qF '"NoModify"=dword:00000001' "$work/$2.reg" || fail "$1: Add/Remove Programs offers Modify"
  grep -qF "\"HelpLink\"=\"${escaped}README.md\"" "$work/$2.reg" || fail "$1: Add/Remove Programs has no help link"
}

# A folder recorded by an installation long gone: the command line's folder wins over it.
mkdir -p "$WINEPREFIX/drive_c/Stale"
reg add "$install_key" /v InstallDir /d 'C:\Stale\' /f || fail "could not write a stale folder to $install_key"
custom[$arch]="Custom/ZRPB"
step "silent install of $old into $(windows_folder_of "$arch")"
msiexec /i "$(msi "$old" "$arch")" "INSTALLDIR=$(windows_folder_of "$arch")\\" ||
  fail "msiexec /i $(basename "$(msi "$old" "$arch")") INSTALLDIR=... /qn failed"
[ -z "$(ls -A "$WINEPREFIX/drive_c/Stale")" ] || fail "the package installed into the folder the registry named, not the command line's"
installed_record installed "the installation"
expect_recorded_folder "the installation" installed
register_plugin "$arch"
expect_listed "$arch" "after the installation"

step "upgrade to $mid, the folder found by the registered server"
reg delete "$install_key" /v InstallDir /f || fail "could not delete the recorded folder"
msiexec /i "$(msi "$mid" "$arch")" || fail "the later package $mid did not install over $old"
installed_record upgraded-mid "the upgrade by the server's folder"
expect_listed "$arch" "after the upgrade by the server's folder"

step "upgrade to $new, the folder found by its record"
reg delete "$server_key" /ve /f || fail "could not delete the server's InprocServer32 entry"
msiexec /i "$(msi "$new" "$arch")" || fail "the later package $new did not install over $mid"
installed_record upgraded "the upgrade by the recorded folder"
expect_recorded_folder "the upgrade" upgraded
listed=$(installed_versions "$work/upgraded.reg")
[ "$listed" = "$new" ] || fail "after the upgrades the installed programs list ZRPluginBase ${listed//$'\n'/ and } instead of $new alone"
expect_listed "$arch" "after the upgrades"
for f in "$WINEPREFIX/drive_c/Program Files/ZRPluginBase" "$WINEPREFIX/drive_c/Program Files (x86)/ZRPluginBase"; do
  [ ! -e "$f" ] || fail "an upgrade installed into the default folder $f"
done

step "repair"
rm "$(folder_of "$arch")/ZRPluginBase.dll"
reg delete "$server_key" /ve /f || fail "could not delete the server's InprocServer32 entry"
# Wine's msiexec repairs this way; /fa is Windows' short form.
msiexec /i "$(msi "$new" "$arch")" REINSTALL=ALL REINSTALLMODE=amus || fail "the repair failed"
[ -f "$(folder_of "$arch")/ZRPluginBase.dll" ] || fail "the repair did not put the server back"
installed_record repaired "the repair"
expect_listed "$arch" "after the repair"

step "the earlier package refuses"
status=0
msiexec /i "$(msi "$old" "$arch")" || status=$?
# ERROR_INSTALL_FAILURE (1603), of which the exit status keeps the low byte.
[ $status -eq $((1603 & 255)) ] || fail "the earlier package $old did not refuse to install over $new (status $status)"
# Wine's msiexec shows no text with /qn, where Windows writes it to the log: what is seen is
# that the refusal comes from the launch condition, once the later product was found.
grep -q "WIX_DOWNGRADE_DETECTED = {" "$last_log" || fail "the refusal did not come from finding the later version"
msiinfo export "$(msi "$old" "$arch")" LaunchCondition | grep -q "^NOT WIX_DOWNGRADE_DETECTED	A later version of ZRPluginBase" ||
  fail "the package has no message for the refusal"
expect_listed "$arch" "after the refused downgrade"

step "uninstall"
msiexec /x "$(msi "$new" "$arch")" || fail "msiexec /x failed"
expect_no_leftovers removed "the uninstall"
expect_removed "$arch" "the uninstall"
[ -z "$(reg_value "$install_key" InstallDir)" ] || fail "the uninstall left the recorded folder in $install_key"
unset "custom[$arch]"

if [ "$arch" = win64 ]; then
  step "win32 and win64 side by side"
  msiexec /i "$(msi "$old" win64)" || fail "reinstalling the win64 package failed"
  msiexec /i "$(msi "$old" win32)" || fail "the win32 package did not install beside the win64 one"
  register_plugin win32
  register_plugin win64
  expect_listed win32 "side by side"
  expect_listed win64 "side by side"
  msiexec /x "$(msi "$old" win32)" || fail "uninstalling the win32 package failed"
  expect_listed win64 "after uninstalling the win32 package"
  expect_removed win32 "uninstalling the win32 package"
  msiexec /i "$(msi "$old" win32)" || fail "reinstalling the win32 package failed"
  msiexec /x "$(msi "$old" win64)" || fail "uninstalling the win64 package failed"
  expect_listed win32 "after uninstalling the win64 package"
  expect_removed win64 "uninstalling the win64 package"
  msiexec /x "$(msi "$old" win32)" || fail "uninstalling the win32 package failed"
  expect_no_leftovers both-removed "uninstalling both packages"
fi
# A prefix is more than a gigabyte; one that failed is kept to be looked into.
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
step "all checks passed"
