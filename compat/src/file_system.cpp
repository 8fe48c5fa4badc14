// File and folder operations by path.
#include <windows.h>

#include "file_status.h"
#include "platform_error.h"
#include "utf.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using wincompat::FailWith;
using wincompat::FileError;
using wincompat::Guarded;

// Runs `body` on the UTF-8 form of a path argument; a null path is refused first.
template <class R, class F> R WithPath(LPCWSTR path, R onFailure, F &&body)
{
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return onFailure;
    }
    return Guarded<R>(onFailure, [&] { return body(wincompat::ToUtf8(path)); });
}

BOOL CopyContents(const std::string &from, const std::string &to, bool failIfExists)
{
    int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return FailWith(FileError(errno, from));
    struct stat info;
    fstat(source, &info);
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    int target = open(to.c_str(), flags, info.st_mode & 07777);
    if (target < 0) {
        int error = errno;
        close(source);
        return FailWith(error == EEXIST ? ERROR_FILE_EXISTS : FileError(error, to));
    }
    char buffer[65536];
    BOOL result = TRUE;
    for (;;) {
        ssize_t n = read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) result = FailWith(wincompat::Win32ErrorFromErrno(errno));
            break;
        }
        for (ssize_t written = 0; written < n;) {
            ssize_t w = write(target, buffer + written, static_cast<size_t>(n - written));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                result = FailWith(wincompat::Win32ErrorFromErrno(errno));
                break;
            }
            written += w;
        }
        if (!result) break;
    }
    close(source);
    if (close(target) != 0 && result) result = FailWith(wincompat::Win32ErrorFromErrno(errno));
    return result;
}

BOOL Move(const std::string &from, const std::string &to, DWORD flags)
{
    if (flags & MOVEFILE_REPLACE_EXISTING) {
        if (rename(from.c_str(), to.c_str()) == 0) return TRUE;
    } else {
        // Without the flag an existing target is never replaced, even by a racing mover.
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
        if (errno == EEXIST) return FailWith(ERROR_ALREADY_EXISTS);
        if (errno == EINVAL || errno == ENOSYS) {
            struct stat info;
            if (lstat(to.c_str(), &info) == 0) return FailWith(ERROR_ALREADY_EXISTS);
            if (rename(from.c_str(), to.c_str()) == 0) return TRUE;
        }
    }
    int error = errno;
    if (error == EXDEV && (flags & MOVEFILE_COPY_ALLOWED)) {
        if (!CopyContents(from, to, !(flags & MOVEFILE_REPLACE_EXISTING))) return FALSE;
        if (unlink(from.c_str()) == 0) return TRUE;
        error = errno;
    }
    return FailWith(FileError(error, error == ENOENT ? from : to));
}

// Flushes the folder that holds path. File systems that cannot flush a folder (EINVAL) keep
// their entries by other means.
BOOL SyncFolderOf(const std::string &path)
{
    std::string::size_type slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FailWith(FileError(errno, folder));
    int result;
    while ((result = fsync(fd)) != 0 && errno == EINTR) {}
    int error = errno;
    close(fd);
    if (result != 0 && error != EINVAL) return FailWith(wincompat::Win32ErrorFromErrno(error));
    return TRUE;
}

} // namespace

STDAPI_(void) GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    *lpSystemTimeAsFileTime = wincompat::FileTimeFrom(now);
}

STDAPI_(DWORD) GetFileAttributesW(LPCWSTR lpFileName)
{
    return WithPath<DWORD>(lpFileName, INVALID_FILE_ATTRIBUTES, [](const std::string &path) -> DWORD {
        // As on Windows, a symbolic link is not followed: it is a reparse point, with the
        // attributes of its target when there is one.
        struct stat link;
        if (lstat(path.c_str(), &link) != 0) {
            SetLastError(FileError(errno, path));
            return INVALID_FILE_ATTRIBUTES;
        }
        if (!S_ISLNK(link.st_mode)) return wincompat::FileAttributesFrom(link);
        struct stat target;
        const DWORD attributes = stat(path.c_str(), &target) == 0 ? wincompat::FileAttributesFrom(target) : FILE_ATTRIBUTE_ARCHIVE;
        return (attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_REPARSE_POINT;
    });
}

STDAPI_(BOOL) GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation)
{
    if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation) return FailWith(ERROR_INVALID_PARAMETER);
    return WithPath<BOOL>(lpFileName, FALSE, [&](const std::string &path) -> BOOL {
        struct stat info;
        if (stat(path.c_str(), &info) != 0) {
            SetLastError(FileError(errno, path));
            return FALSE;
        }
        auto &data = *static_cast<WIN32_FILE_ATTRIBUTE_DATA *>(lpFileInformation);
        data.dwFileAttributes = wincompat::FileAttributesFrom(info);
        // No birth time is kept by stat: creation is the last change of content, as the search has it.
        data.ftCreationTime = wincompat::FileTimeFrom(info.st_mtim);
        data.ftLastAccessTime = wincompat::FileTimeFrom(info.st_atim);
        data.ftLastWriteTime = wincompat::FileTimeFrom(info.st_mtim);
        const auto size = S_ISDIR(info.st_mode) ? 0 : static_cast<ULONGLONG>(info.st_size);
        data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data.nFileSizeLow = static_cast<DWORD>(size);
        return TRUE;
    });
}

STDAPI_(BOOL) CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES)
{
    return WithPath<BOOL>(lpPathName, FALSE, [](const std::string &path) -> BOOL {
        if (mkdir(path.c_str(), 0777) == 0) return TRUE;
        return FailWith(errno == ENOENT ? ERROR_PATH_NOT_FOUND : wincompat::Win32ErrorFromErrno(errno));
    });
}

STDAPI_(BOOL) RemoveDirectoryW(LPCWSTR lpPathName)
{
    return WithPath<BOOL>(lpPathName, FALSE, [](const std::string &path) -> BOOL {
        if (rmdir(path.c_str()) == 0) return TRUE;
        return FailWith(errno == ENOTDIR ? ERROR_DIRECTORY : FileError(errno, path));
    });
}

STDAPI_(BOOL) DeleteFileW(LPCWSTR lpFileName)
{
    return WithPath<BOOL>(lpFileName, FALSE, [](const std::string &path) -> BOOL {
        struct stat info;
        // Windows deletes no folder through DeleteFile.
        if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
        if (unlink(path.c_str()) == 0) return TRUE;
        return FailWith(FileError(errno, path));
    });
}

STDAPI_(BOOL) MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags)
{
    if (!lpExistingFileName || !lpNewFileName) return FailWith(ERROR_INVALID_PARAMETER);
    return Guarded<BOOL>(FALSE, [&]() -> BOOL {
        std::string from = wincompat::ToUtf8(lpExistingFileName);
        std::string to = wincompat::ToUtf8(lpNewFileName);
        if (!Move(from, to, dwFlags)) return FALSE;
        // A rename is an entry of the folder: it survives a power cut only once the folder is
        // on the disk. The move has happened either way; the caller hears if it is not durable.
        return (dwFlags & MOVEFILE_WRITE_THROUGH) ? SyncFolderOf(to) : TRUE;
    });
}

STDAPI_(BOOL) MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName)
{
    return MoveFileExW(lpExistingFileName, lpNewFileName, 0);
}

STDAPI_(BOOL) CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists)
{
    if (!lpExistingFileName || !lpNewFileName) return FailWith(ERROR_INVALID_PARAMETER);
    return Guarded<BOOL>(FALSE, [&] {
        return CopyContents(wincompat::ToUtf8(lpExistingFileName), wincompat::ToUtf8(lpNewFileName), bFailIfExists != FALSE);
    });
}
