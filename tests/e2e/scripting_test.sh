#!/usr/bin/env bash
# The scripting examples under Wine's own script host, against the servers registered as a
# setup program registers them: their listings equal "zrpb show" for every plugin, a failure
# shows its description, the watch examples see a registration made while they wait, and the
# ProgIDs create the classes until the server is unregistered.
# Usage: scripting_test.sh <build bin folder> <examples/scripting folder> <scratch folder>
# ZRPB_WINEARCH (win32 or win64) is the bitness of the build, and of the prefix made for it.
set -euo pipefail
bin=$1 examples=$2 scratch=$3

export WINEPREFIX="$scratch/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH="${ZRPB_WINEARCH:-win32}"
cleanup() { wineserver -k 2>/dev/null || true; }
trap cleanup EXIT
cleanup
rm -rf "$scratch"
mkdir -p "$scratch/bin" "$WINEPREFIX"
# A copy, so that the catalogue beside the module is this test's own.
cp "$bin"/ZRPluginBase.dll "$bin"/ZRPluginBase.tlb "$bin"/ZRCollections.dll "$bin"/ZRCollections.tlb "$bin"/zrpb.exe "$scratch/bin/"
cp -R "$bin/plugins" "$scratch/bin/plugins"
cp "$examples"/*.js "$examples"/*.vbs "$scratch/"
wineboot -i >/dev/null 2>&1 || true
wineserver -w

win() { winepath -w "$1" 2>/dev/null; }
zrpb() { wine "$scratch/bin/zrpb.exe" "$@"; }
# The script host of the build's own bitness: a built-in program named without a path starts
# under the 32-bit loader, and a 32-bit script host cannot load the 64-bit servers in-process.
script_host=(wine cscript)
[ "$WINEARCH" = win64 ] && script_host=("${ZRPB_WINE64:-/usr/lib/wine/wine64}" cscript)
# cscript writes in the console's OEM code page (437 in a fresh prefix) and ends lines in CR LF.
script() { "${script_host[@]}" //nologo "$(win "$scratch/$1")" "${@:2}" | tr -d '\r' | iconv -f CP437 -t UTF-8; }

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

wine regsvr32 /s "$(win "$scratch/bin/ZRPluginBase.dll")"
wine regsvr32 /s "$(win "$scratch/bin/ZRCollections.dll")"
zrpb typelib register >/dev/null
# As another user than root, Wine sees the root's folders above the scratch folder as owned by
# ANONYMOUS LOGON, which the location check of zrpb install refuses.
untrusted=()
[ "$(id -u)" -eq 0 ] || untrusted=(--allow-untrusted)
zrpb install "$(win "$scratch/bin/plugins")" --ext .dll "${untrusted[@]}" >/dev/null

categories=$(zrpb list | tr -d '\r' | awk '{ print $1 }')
[ -n "$categories" ] || fail "the example plugins registered nothing"
expected="$scratch/expected.txt"
: >"$expected"
for category in $categories; do
  for plugin in $(zrpb list "$category" | tr -d '\r' | awk 'NR > 1 { print $1 }'); do
    zrpb show "$plugin" "$category" | tr -d '\r' >>"$expected"
    echo >>"$expected"
  done
done
grep -q '[^[:print:][:space:]]' "$expected" || grep -qP '[^\x00-\x7F]' "$expected" || fail "no non-ASCII text among the plugins"

for language in js vbs; do
  # shellcheck disable=SC2086
  script "list.$language" $categories >"$scratch/list.$language.txt"
  diff -u "$expected" "$scratch/list.$language.txt" || fail "list.$language differs from zrpb show"

  first=$(echo "$categories" | head -n 1)
  printf '%s\n' "registered {3B0D6C1E-8F1A-4E55-9C3D-2A7B5E9F0C41}" \
    "found Scripted plugin, sort order 5" "removed {3B0D6C1E-8F1A-4E55-9C3D-2A7B5E9F0C41}" >"$scratch/register.expected"
  script "register.$language" "$first" >"$scratch/register.$language.txt"
  diff -u "$scratch/register.expected" "$scratch/register.$language.txt" || fail "register.$language"
  if zrpb show "{3B0D6C1E-8F1A-4E55-9C3D-2A7B5E9F0C41}" "$first" >/dev/null 2>&1; then
    fail "register.$language left its plugin behind"
  fi

  echo "0x800401F3 EnumeratePluginsStr: Invalid class string" >"$scratch/error.expected"
  script "error.$language" >"$scratch/error.$language.txt"
  diff -u "$scratch/error.expected" "$scratch/error.$language.txt" || fail "error.$language"
done

# The watch examples list, wait for a change and list again. The registration is made again
# every few seconds until the script ends: the script host takes a while to start, and a change
# made before it has its stamp is no change to it.
watched="{3B0D6C1E-8F1A-4E55-9C3D-2A7B5E9F0C42}"
for language in js vbs; do
  script "watch.$language" "$first" 1 >"$scratch/watch.$language.txt" &
  watcher=$!
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    sleep 3
    kill -0 "$watcher" 2>/dev/null || break
    zrpb register "$watched" "$first" --name "EN=Watched $attempt" >/dev/null
  done
  wait "$watcher" || fail "watch.$language failed"
  sed -n '/^changed$/,$p' "$scratch/watch.$language.txt" | grep -q "^$watched  Watched" ||
    fail "watch.$language did not list the plugin registered while it waited"
  zrpb remove "$watched" "$first" >/dev/null
done

# Creation by name works while the server is registered, and not after regsvr32 /u.
cat >"$scratch/create.vbs" <<'VBS'
On Error Resume Next
Dim service
Set service = CreateObject(WScript.Arguments(0))
If Err.Number = 0 Then WScript.Echo "created" Else WScript.Echo "not created"
VBS
for progid in ZRPluginBase.Registration ZRPluginBase.Registration.1 ZRPluginBase.Catalogue ZRPluginBase.Catalogue.1 ZRCollections.StringMap ZRCollections.StringList.1; do
  [ "$(script create.vbs "$progid")" = created ] || fail "CreateObject(\"$progid\") after regsvr32"
done
wine regsvr32 /s /u "$(win "$scratch/bin/ZRPluginBase.dll")"
wine regsvr32 /s /u "$(win "$scratch/bin/ZRCollections.dll")"
for progid in ZRPluginBase.Registration ZRPluginBase.Registration.1 ZRPluginBase.Catalogue ZRPluginBase.Catalogue.1 ZRCollections.StringMap ZRCollections.StringList.1; do
  [ "$(script create.vbs "$progid")" = "not created" ] || fail "CreateObject(\"$progid\") after regsvr32 /u"
done

[ "$failures" -eq 0 ] && echo "scripting examples: all checks passed"
exit "$failures"
