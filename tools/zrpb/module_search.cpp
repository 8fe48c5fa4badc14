#include "tools/zrpb/module_search.h"

#include "kit/handles.h"

#include <optional>
#include <set>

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

// A folder by what it is, not by the path that reached it: a link to a folder that the search
// has entered already leads nowhere new.
struct FolderIdentity {
    DWORD volume = 0;
    ULONGLONG index = 0;
    bool operator<(const FolderIdentity &other) const noexcept
    {
        return volume != other.volume ? volume < other.volume : index < other.index;
    }
};

std::optional<FolderIdentity> IdentityOf(const kit::WString &folder)
{
    const kit::ScopedHandle<kit::FileHandleTraits> handle(CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!handle.IsValid() || !GetFileInformationByHandle(handle.Get(), &info)) return std::nullopt;
    return FolderIdentity{info.dwVolumeSerialNumber, (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

struct SearchState {
    const kit::WString &pattern;
    bool recurse;
    std::vector<kit::WString> &found;
    std::vector<UnreadableFolder> *unreadable;
    std::set<FolderIdentity> entered;
};

void Search(const kit::WString &folder, SearchState &state)
{
    if (state.recurse) {
        // Without an identity the folder is searched all the same, as before any link is met.
        const std::optional<FolderIdentity> identity = IdentityOf(folder);
        if (identity && !state.entered.insert(*identity).second) return;
    }
    WCHAR searchPath[MAX_PATH];
    if (!JoinPath(searchPath, folder, state.pattern.c_str())) return;
    WIN32_FIND_DATAW entry{};
    const kit::FindHandle search(FindFirstFileW(searchPath, &entry));
    if (!search.IsValid()) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES && state.unreadable)
            state.unreadable->push_back({folder, error});
        return;
    }
    do {
        if (IsDotEntry(entry.cFileName)) continue;
        const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isFolder && !state.recurse) continue;
        WCHAR entryPath[MAX_PATH];
        if (!JoinPath(entryPath, folder, entry.cFileName)) continue;
        if (isFolder)
            Search(entryPath, state);
        else
            state.found.emplace_back(entryPath);
    } while (FindNextFileW(search.Get(), &entry));
}

} // namespace

kit::WString SearchPattern(const kit::WString &extension)
{
    const WCHAR all[] = {'.', '*', 0};
    return kit::WString(1, '*') + (extension.empty() ? kit::WString(all) : extension);
}

std::vector<kit::WString> FindModules(const kit::WString &folder, const kit::WString &pattern, bool recurse,
                                      std::vector<UnreadableFolder> *unreadable)
{
    std::vector<kit::WString> found;
    SearchState state{pattern, recurse, found, unreadable, {}};
    Search(folder, state);
    return found;
}

} // namespace zrpb
