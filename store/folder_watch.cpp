#include "store/folder_watch.h"

#include "store/file_handle.h"

#include <algorithm>
#include <atomic>

namespace watch {
namespace {

// What the file system tells of a folder: names coming and going (a rename into place),
// writes and size changes (a rewrite in place).
constexpr DWORD kFolderChanges =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::atomic<bool> g_refuseNotifications{false};

// The file path leads to, when it is a symbolic link; empty otherwise or when it leads nowhere.
kit::WString LinkTarget(const kit::WString &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return {};
    FileHandle file(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return {};
    std::vector<WCHAR> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return {};
        if (length < buffer.size()) return kit::WString(buffer.data(), length);
        buffer.resize(length);
    }
}

} // namespace

kit::WString FolderOf(const kit::WString &path)
{
    const size_t slash = path.find_last_of(kit::WString{WCHAR('/'), WCHAR('\\')});
    if (slash == kit::WString::npos) return kit::WString{WCHAR('.')};
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

void RefuseChangeNotificationsForTesting(bool refuse) noexcept { g_refuseNotifications = refuse; }

bool CFolderWatch::IdentityOf(const kit::WString &folder, FolderIdentity &identity)
{
    FileHandle handle(CreateFileW(folder.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                  nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!handle.IsValid() || !GetFileInformationByHandle(handle.Get(), &info)) return false;
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

std::vector<kit::WString> CFolderWatch::FoldersNow() const
{
    std::vector<kit::WString> folders{FolderOf(m_path)};
    const kit::WString target = LinkTarget(m_path);
    if (!target.empty() && FolderOf(target) != folders.front()) folders.push_back(FolderOf(target));
    return folders;
}

bool CFolderWatch::Refresh()
{
    const std::vector<kit::WString> folders = FoldersNow();
    // Those that watch what should be watched, at its path still, stay; the others go.
    std::vector<Watched> kept;
    for (Watched &watched : m_watched) {
        FolderIdentity now;
        if (std::find(folders.begin(), folders.end(), watched.folder) != folders.end() &&
            IdentityOf(watched.folder, now) && now == watched.identity)
            kept.push_back(std::move(watched));
    }
    m_watched = std::move(kept);
    m_failure = ERROR_SUCCESS;
    for (const kit::WString &folder : folders) {
        const auto found = std::find_if(m_watched.begin(), m_watched.end(),
                                        [&](const Watched &watched) { return watched.folder == folder; });
        if (found != m_watched.end()) continue;
        Watched watched{folder, {}, {}};
        // The identity first: a folder made again after this look has another one, and the
        // next Refresh finds that out.
        if (!IdentityOf(folder, watched.identity)) {
            m_failure = GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND;
            continue;
        }
        if (g_refuseNotifications) {
            m_failure = ERROR_TOO_MANY_OPEN_FILES;
            continue;
        }
        watched.notification.Reset(FindFirstChangeNotificationW(folder.c_str(), FALSE, kFolderChanges));
        if (!watched.notification) {
            m_failure = GetLastError() ? GetLastError() : ERROR_GEN_FAILURE;
            continue;
        }
        m_watched.push_back(std::move(watched));
    }
    m_complete = m_failure == ERROR_SUCCESS;
    return m_complete;
}

std::vector<HANDLE> CFolderWatch::Handles() const
{
    std::vector<HANDLE> handles;
    for (const Watched &watched : m_watched) handles.push_back(watched.notification.Get());
    return handles;
}

bool CFolderWatch::Forget(size_t index)
{
    if (index >= m_watched.size()) return false;
    if (FindNextChangeNotification(m_watched[index].notification.Get())) return true;
    m_failure = GetLastError() ? GetLastError() : ERROR_GEN_FAILURE;
    m_watched.erase(m_watched.begin() + static_cast<ptrdiff_t>(index));
    m_complete = false;
    return false;
}

void CFolderWatch::Drop() noexcept
{
    m_watched.clear();
    m_complete = false;
    m_failure = ERROR_INVALID_HANDLE;
}

} // namespace watch
