#include "install/plugin_installation.h"

#include "install/install_folder.h"
#include "install/installation_scope.h"
#include "kit/module_file_name.h"
#include "store/module_record_file.h"
#include "store/registry_location.h"

#include <cwchar>

namespace install {

namespace {

constexpr size_t PatternBufferLength = 256;
static_assert(1 + MaxExtensionLength + 1 == PatternBufferLength);

const WCHAR DefaultExtension[] = OLESTR(".*");

bool IsEmpty(const OLECHAR *text) { return !text || !text[0]; }

bool TooLong(const OLECHAR *text, size_t maximum) { return text && wcsnlen(text, maximum + 1) > maximum; }

// The folder of the host program's executable (not of the module this code is in).
bool ExecutableFolder(WCHAR (&folder)[MAX_PATH])
{
    // Read whole, then refused when it does not fit the search's buffers: a path cut to the
    // buffer would name some other folder (kit/module_file_name.h).
    kit::WString path;
    if (FAILED(kit::ModuleFileName(nullptr, path)) || wcscpy_s(folder, MAX_PATH, path.c_str()) != 0) return false;
    return PathRemoveFileSpecW(folder) != FALSE;
}

} // namespace

HRESULT RunPluginInstallation(BSTR folder, BSTR extension, VARIANT_BOOL recurse, LONG traceFlags) noexcept
{
    if (TooLong(folder, MaxFolderLength) || TooLong(extension, MaxExtensionLength)) return E_INVALIDARG;

    WCHAR folderBuffer[MAX_PATH] = {};
    if (!IsEmpty(folder))
        wcscpy_s(folderBuffer, MAX_PATH, folder);
    else if (!ExecutableFolder(folderBuffer))
        return E_FAIL;

    WCHAR pattern[PatternBufferLength] = OLESTR("*");
    wcscat_s(pattern, PatternBufferLength, IsEmpty(extension) ? DefaultExtension : extension);

    // Nothing runs before the search that the installation's settings would change, so they
    // hold only around it. The modules' commits are collected and written together; the last
    // write is the installation's result, the only one it reports.
    InstallationScope installation;
    // Read once: the records the modules' new ones keep plugins of. Unreadable, the new records
    // list what the modules register now, as before.
    ModuleRecords earlier;
    try {
        if (FAILED(ReadModuleRecords(GetRegistryPath(), earlier))) earlier.modules.clear();
    } catch (...) {
        earlier.modules.clear();
    }
    InstallFolder(folderBuffer, pattern, recurse != VARIANT_FALSE, traceFlags, earlier, installation);
    return installation.Finish();
}

} // namespace install
