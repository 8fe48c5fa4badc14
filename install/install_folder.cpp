#include "install/install_folder.h"

#include "install/module_run.h"
#include "kit/handles.h"
#include "kit/text_conversion.h"

#include <cwchar>

namespace install {

namespace {

bool IsDotEntry(const WCHAR *name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

bool IsFolder(const WIN32_FIND_DATAW &entry) { return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// folder joined with name into a MAX_PATH buffer; false when the result would not fit.
bool JoinPath(WCHAR (&path)[MAX_PATH], LPCWSTR folder, LPCWSTR name)
{
    if (wcscpy_s(path, MAX_PATH, folder) != 0) return false;
    return PathAppendW(path, name) != FALSE;
}

const std::vector<ModulePlugin> &PluginsOf(const ModuleRecords &records, LPCWSTR path)
{
    static const std::vector<ModulePlugin> none;
    try {
        const ModuleRecord *record = records.Find(kit::ToUtf8(path));
        return record ? record->plugins : none;
    } catch (...) {
        // Without memory for the lookup the module's record lists what it registers now.
        return none;
    }
}

} // namespace

void InstallFolder(LPCWSTR folder, LPCWSTR pattern, bool recurse, LONG traceFlags, const ModuleRecords &earlier,
                   InstallationScope &installation) noexcept
{
    const InstallTrace trace(traceFlags);
    WCHAR searchPath[MAX_PATH];
    if (!JoinPath(searchPath, folder, pattern)) return;

    WIN32_FIND_DATAW entry{};
    kit::FindHandle search(FindFirstFileW(searchPath, &entry));
    if (!search.IsValid()) return;
    do {
        if (IsDotEntry(entry.cFileName)) continue;
        const bool isFolder = IsFolder(entry);
        if (isFolder && !recurse) continue;
        WCHAR entryPath[MAX_PATH];
        if (!JoinPath(entryPath, folder, entry.cFileName)) continue;
        if (isFolder)
            InstallFolder(entryPath, pattern, recurse, traceFlags, earlier, installation);
        else
            (void)RunModuleKeeping(entryPath, trace, installation, PluginsOf(earlier, entryPath));
    } while (FindNextFileW(search.Get(), &entry));
}

} // namespace install
