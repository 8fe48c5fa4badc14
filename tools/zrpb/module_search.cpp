#include "tools/zrpb/module_search.h"

#include "kit/handles.h"

namespace zrpb {

namespace {

bool IsDotEntry(const WCHAR *name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

bool JoinPath(WCHAR (&path)[MAX_PATH], const kit::WString &folder, LPCWSTR name)
{
    if (folder.size() >= MAX_PATH) return false;
    folder.copy(path, folder.size());
    path[folder.size()] = 0;
    return PathAppendW(path, name) != FALSE;
}

void Search(const kit::WString &folder, const kit::WString &pattern, bool recurse, std::vector<kit::WString> &found)
{
    WCHAR searchPath[MAX_PATH];
    if (!JoinPath(searchPath, folder, pattern.c_str())) return;
    WIN32_FIND_DATAW entry{};
    const kit::FindHandle search(FindFirstFileW(searchPath, &entry));
    if (!search.IsValid()) return;
    do {
        if (IsDotEntry(entry.cFileName)) continue;
        const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isFolder && !recurse) continue;
        WCHAR entryPath[MAX_PATH];
        if (!JoinPath(entryPath, folder, entry.cFileName)) continue;
        if (isFolder)
            Search(entryPath, pattern, recurse, found);
        else
            found.emplace_back(entryPath);
    } while (FindNextFileW(search.Get(), &entry));
}

} // namespace

kit::WString SearchPattern(const kit::WString &extension)
{
    const WCHAR all[] = {'.', '*', 0};
    return kit::WString(1, '*') + (extension.empty() ? kit::WString(all) : extension);
}

std::vector<kit::WString> FindModules(const kit::WString &folder, const kit::WString &pattern, bool recurse)
{
    std::vector<kit::WString> found;
    Search(folder, pattern, recurse, found);
    return found;
}

} // namespace zrpb
