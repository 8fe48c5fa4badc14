// Bytes as an 8-bit registry script -> the script parser, with the replacements the modules
// give. Scripts come from resources of modules the registrar is asked to load, so whatever
// they hold must be rejected or parsed, never crash or hang the registering process.
#include "kit/registry_script.h"

#include <cstdint>

namespace {

const kit::ScriptReplacements &Replacements()
{
    static const kit::ScriptReplacements replacements = {
        {OLESTR("MODULE"), OLESTR("/opt/zrpb/ZRPluginBase.so")},
        {OLESTR("APPID"), OLESTR("{6E7C51D3-1A34-4C2B-9F0E-8D2A4B6C1E07}")},
        {OLESTR("CLSID"), OLESTR("{0D9A2C41-77B3-4E5F-A1C8-2F6B3D9E4A10}")},
        {OLESTR("QUOTE"), OLESTR("it''s")},
        {OLESTR("EMPTY"), OLESTR("")},
    };
    return replacements;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The registrar widens through the ANSI code page; widening byte for byte reaches the
    // same parser with every unit 0-255 and no conversion failures in the way.
    kit::WString text(data, data + size);
    kit::Script script;
    if (!kit::ParseScript(text, Replacements(), script) && !script.empty()) __builtin_trap();
    return 0;
}
