#include "tools/zrpb/tool_paths.h"

#include "kit/handles.h"
#include "kit/module_file_name.h"
#include "kit/text_conversion.h"

#include <filesystem>
#include <vector>

namespace zrpb {

namespace {

namespace fs = std::filesystem;

// The class as the registration script writes it.
const char ServerClass[] = "{64014770-1173-44c7-bbd9-143b3b4ee552}";

fs::path ToPath(const kit::WString &text) { return fs::path(text); }
kit::WString FromPath(const fs::path &path) { return path.string<WCHAR>(); }

kit::WString ToolFolder() { return FromPath(ToPath(ProgramPath()).parent_path()); }

} // namespace

kit::WString ProgramPath()
{
    kit::WString path;
    return SUCCEEDED(kit::ModuleFileName(nullptr, path)) ? path : kit::WString();
}

kit::WString FileBesideTool(const char *name) { return FromPath(ToPath(ToolFolder()) / name); }

kit::WString ModuleBesideTool(const char *name) { return FileBesideTool((std::string(name) + ZRPB_MODULE_SUFFIX).c_str()); }

kit::WString AbsolutePath(const std::string &utf8)
{
    std::error_code ignored;
    const fs::path path = fs::absolute(ToPath(kit::FromUtf8(utf8)), ignored);
    return FromPath(path.lexically_normal());
}

std::optional<kit::WString> RegisteredServerPath() { return InprocServerOf(ServerClass); }

std::optional<kit::WString> InprocServerOf(const std::string &clsid)
{
    const kit::WString keyPath = kit::FromUtf8("CLSID\\" + clsid + "\\InprocServer32");
    kit::RegistryKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key.Get(), nullptr, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    std::vector<WCHAR> text(bytes / sizeof(WCHAR) + 1, 0);
    if (RegQueryValueExW(key.Get(), nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &bytes) !=
        ERROR_SUCCESS)
        return std::nullopt;
    kit::WString path(text.data());
    if (path.empty()) return std::nullopt;
    return path;
}

kit::WString CatalogueFileOf(const kit::WString &modulePath)
{
    return FromPath(ToPath(modulePath).replace_extension(".cfg"));
}

kit::WString ServerCatalogue()
{
    if (std::optional<kit::WString> server = RegisteredServerPath()) return CatalogueFileOf(*server);
    return CatalogueFileOf(ModuleBesideTool("ZRPluginBase"));
}

} // namespace zrpb
