// FindFirstFileW / FindNextFileW / FindClose over readdir, in the order the file system gives.
#include <windows.h>

#include "file_status.h"
#include "kernel_object.h"
#include "platform_error.h"
#include "utf.h"

#include <cerrno>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

namespace {

using wincompat::FailWith;

class FindSearch : public wincompat::KernelObject {
public:
    FindSearch(DIR *dir, std::string folder, std::u16string pattern)
        : m_dir(dir), m_folder(std::move(folder)), m_pattern(std::move(pattern))
    {
    }
    ~FindSearch() override { closedir(m_dir); }
    bool ClosedByCloseHandle() const override { return false; }
    FindSearch(const FindSearch &) = delete;
    FindSearch &operator=(const FindSearch &) = delete;

    // The next entry that matches, or false at the end of the folder (ERROR_NO_MORE_FILES).
    bool Next(WIN32_FIND_DATAW &data)
    {
        for (;;) {
            errno = 0;
            dirent *entry = readdir(m_dir);
            if (!entry) {
                SetLastError(errno ? wincompat::Win32ErrorFromErrno(errno) : ERROR_NO_MORE_FILES);
                return false;
            }
            std::u16string name = wincompat::ToUtf16(entry->d_name);
            // A name that does not fit the record could not be opened from it either.
            if (name.size() >= MAX_PATH) continue;
            if (!WincompatMatchFileName(m_pattern.c_str(), name.c_str())) continue;
            Describe(entry->d_name, name, data);
            return true;
        }
    }

private:
    void Describe(const char *entryName, const std::u16string &name, WIN32_FIND_DATAW &data) const
    {
        data = WIN32_FIND_DATAW{};
        std::string path = m_folder + "/" + entryName;
        struct stat info;
        // A dangling link is still listed, as the link itself.
        if (stat(path.c_str(), &info) != 0 && lstat(path.c_str(), &info) != 0) info = {};
        // A link that leads nowhere has no mode at all: listed as a plain file.
        data.dwFileAttributes = info.st_mode ? wincompat::FileAttributesFrom(info) : FILE_ATTRIBUTE_ARCHIVE;
        // No birth time is kept by stat, so creation is reported as the last change of content.
        data.ftCreationTime = wincompat::FileTimeFrom(info.st_mtim);
        data.ftLastAccessTime = wincompat::FileTimeFrom(info.st_atim);
        data.ftLastWriteTime = wincompat::FileTimeFrom(info.st_mtim);
        if (!S_ISDIR(info.st_mode)) {
            auto size = static_cast<ULONGLONG>(info.st_size);
            data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
            data.nFileSizeLow = static_cast<DWORD>(size);
        }
        name.copy(data.cFileName, name.size());
    }

    DIR *m_dir;
    std::string m_folder;
    std::u16string m_pattern;
};

bool IsSeparator(WCHAR c) { return c == u'/' || c == u'\\'; }

HANDLE FindFirst(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData)
{
    std::u16string full(lpFileName);
    size_t split = full.find_last_of(u"/\\");
    std::u16string pattern = split == std::u16string::npos ? full : full.substr(split + 1);
    std::u16string folderText = split == std::u16string::npos ? u"." : full.substr(0, split);
    // Only the root keeps its separator.
    if (folderText.empty() && split != std::u16string::npos) folderText = u"/";
    while (folderText.size() > 1 && IsSeparator(folderText.back())) folderText.pop_back();
    std::string folder = wincompat::ToUtf8(folderText.c_str());

    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    DIR *dir = opendir(folder.c_str());
    if (!dir) {
        int error = errno;
        SetLastError(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : wincompat::Win32ErrorFromErrno(error));
        return INVALID_HANDLE_VALUE;
    }
    std::shared_ptr<FindSearch> search;
    try {
        search = std::make_shared<FindSearch>(dir, folder, pattern);
    } catch (...) {
        // Until the search owns the directory stream, it is closed here.
        closedir(dir);
        throw;
    }
    if (!search->Next(*lpFindFileData)) {
        // Nothing matched: Windows reports it as a missing file.
        if (GetLastError() == ERROR_NO_MORE_FILES) SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return wincompat::AddHandle(std::move(search));
}

} // namespace

STDAPI_(HANDLE) FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData)
{
    if (!lpFileName || !lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return wincompat::Guarded<HANDLE>(INVALID_HANDLE_VALUE, [&] { return FindFirst(lpFileName, lpFindFileData); });
}

STDAPI_(BOOL) FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData)
{
    if (!lpFindFileData) return FailWith(ERROR_INVALID_PARAMETER);
    return wincompat::Guarded<BOOL>(FALSE, [&]() -> BOOL {
        auto search = wincompat::FindHandleOf<FindSearch>(hFindFile);
        if (!search) return FailWith(ERROR_INVALID_HANDLE);
        return search->Next(*lpFindFileData) ? TRUE : FALSE;
    });
}

STDAPI_(BOOL) FindClose(HANDLE hFindFile)
{
    return wincompat::RemoveHandle(hFindFile, wincompat::IsKind<FindSearch>) ? TRUE : FailWith(ERROR_INVALID_HANDLE);
}
