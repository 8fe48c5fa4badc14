#!/usr/bin/env bash
# The SDK as a plugin author and a host author meet it: installs this build into a fresh
# prefix, configures examples/plugins and examples/host from outside the tree against it with
# find_package(ZRPluginBase) alone, builds them, registers the installed servers, installs the
# plugins with the installed zrpb, and lists them through zrpb and through the host.
#   out_of_tree.sh SOURCE_DIR BUILD_DIR WORK_DIR posix|win32|win64 [TOOLCHAIN_FILE]
set -euo pipefail
source_dir=$1
build_dir=$2
work=$3
platform=$4
toolchain=${5:-}

fail() { echo "out_of_tree: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
sdk="$work/sdk"
cmake --install "$build_dir" --prefix "$sdk" >/dev/null

configure_args=(-G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_PREFIX_PATH=$sdk")
[ -n "$toolchain" ] && configure_args+=("-DCMAKE_TOOLCHAIN_FILE=$toolchain")
for project in plugins host; do
  cmake -S "$source_dir/examples/$project" -B "$work/$project" "${configure_args[@]}" >"$work/$project.log" 2>&1 ||
    { cat "$work/$project.log" >&2; fail "configuring examples/$project against the SDK failed"; }
  cmake --build "$work/$project" >>"$work/$project.log" 2>&1 ||
    { cat "$work/$project.log" >&2; fail "building examples/$project against the SDK failed"; }
  if grep -q "warning:" "$work/$project.log"; then cat "$work/$project.log" >&2; fail "examples/$project builds with warnings"; fi
done

if [ "$platform" = posix ]; then
  export WINCOMPAT_REGISTRY="$work/registry"
  ext=.so
  run() { "$@"; }
  plugins="$work/plugins/plugins"
  host="$work/host/list_plugins"
  runner="$work/host/run_plugins"
  zrpb_exe="$sdk/bin/zrpb"
else
  export WINEPREFIX="$work/wineprefix"
  trap 'wineserver -k 2>/dev/null || true' EXIT
  ext=.dll
  run() { "$source_dir/scripts/wine-run.sh" "--$platform" "$@"; }
  plugins="Z:$work/plugins/plugins"
  host="$work/host/list_plugins.exe"
  runner="$work/host/run_plugins.exe"
  zrpb_exe="$sdk/bin/zrpb.exe"
fi
zrpb() { run "$zrpb_exe" "$@" | tr -d '\r'; }

version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$sdk/lib/cmake/ZRPluginBase/ZRPluginBaseConfigVersion.cmake")
[ "$(zrpb --version)" = "zrpb $version" ] || fail "zrpb --version does not print the package's version $version"

zrpb server register >/dev/null
installed=$(zrpb install "$plugins" --ext "$ext")
echo "$installed" | grep -q "^3 modules: 3 installed" || fail "zrpb install did not try the three example plugins: $installed"
decoders=$(zrpb list '{E25F4F17-BCE0-4940-9921-C9FA6D458ED7}')
for name in "WAV Decoder" "MP3 Decoder"; do
  echo "$decoders" | grep -q "$name" || fail "zrpb list does not show $name: $decoders"
done
zrpb list '{E3A01046-7F5F-4F0F-8DBD-371655B273A7}' | grep -q "Video Renderer" || fail "zrpb list does not show the renderer"

# The host lists the decoders in sort order: the WAV decoder (10) before the MP3 decoder (20).
listed=$(run "$host" | tr -d '\r')
expected="{FBE76C38-ACC3-4906-838A-3BE11CCC2117}  WAV Decoder
{63CF042E-F56A-4F9E-8538-DFC3ED229ED3}  MP3 Decoder"
[ "$listed" = "$expected" ] || fail "the host example listed
$listed
instead of
$expected"
# The other host creates each plugin by its CLSID and calls it.
ran=$(run "$runner" | tr -d '\r')
expected="{FBE76C38-ACC3-4906-838A-3BE11CCC2117}  WAV Decoder: decodes wav, 176400 bytes into 44100 frames; seeks to 1500 ms
{63CF042E-F56A-4F9E-8538-DFC3ED229ED3}  MP3 Decoder: decodes mp3 mp2, 176400 bytes into 423 frames; seeks to 1500 ms
{F86AB3A4-5D2B-44EA-9C6D-51E82C37683F}  Video Renderer: rendered 25 frames"
[ "$ran" = "$expected" ] || fail "the plugin-running host example printed
$ran
instead of
$expected"
zrpb server unregister >/dev/null
echo "out_of_tree: plugins and host built against the installed SDK alone"
