// File handles over file descriptors, with byte-range locks. The locks are open file
// description locks (fcntl F_OFD_SETLK), not the classic record locks: they belong to the
// handle as Windows locks do, so two handles of one process exclude each other, and closing
// some other descriptor of the same file leaves the lock in place (a record lock would go).
#include <windows.h>

#include "kernel_object.h"
#include "platform_error.h"
#include "utf.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using wincompat::FailWith;

class FileObject : public wincompat::KernelObject {
public:
    explicit FileObject(int fd) : m_fd(fd) {}
    ~FileObject() override { close(m_fd); }
    FileObject(const FileObject &) = delete;
    FileObject &operator=(const FileObject &) = delete;
    int Descriptor() const { return m_fd; }

private:
    int m_fd;
};

std::shared_ptr<FileObject> FileOf(HANDLE handle) { return wincompat::ObjectOf<FileObject>(handle); }

struct DispositionRow {
    DWORD disposition;
    int flags;
};

constexpr DispositionRow kDispositions[] = {
    {CREATE_NEW, O_CREAT | O_EXCL},
    {CREATE_ALWAYS, O_CREAT | O_TRUNC},
    {OPEN_EXISTING, 0},
    {OPEN_ALWAYS, O_CREAT},
    {TRUNCATE_EXISTING, O_TRUNC},
};

HANDLE Create(const std::string &path, DWORD access, DWORD disposition, DWORD flags)
{
    const DispositionRow *row = nullptr;
    for (const DispositionRow &candidate : kDispositions)
        if (candidate.disposition == disposition) row = &candidate;
    bool read = access & (GENERIC_READ | GENERIC_ALL);
    bool write = access & (GENERIC_WRITE | GENERIC_ALL);
    if (!row || (disposition == TRUNCATE_EXISTING && !write)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    int mode = write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
    struct stat before;
    bool existed = stat(path.c_str(), &before) == 0;
    if (existed && S_ISDIR(before.st_mode)) {
        // Folders are opened only with backup semantics, and here only to be read about.
        const int folder = (flags & FILE_FLAG_BACKUP_SEMANTICS) && !write && disposition == OPEN_EXISTING
                               ? open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                               : -1;
        if (folder < 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        return wincompat::AddHandle(std::make_shared<FileObject>(folder));
    }
    int fd = open(path.c_str(), mode | row->flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        int error = errno;
        SetLastError(error == EEXIST ? ERROR_FILE_EXISTS : wincompat::FileError(error, path));
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = wincompat::AddHandle(std::make_shared<FileObject>(fd));
    // Windows tells the caller that an "always" disposition met an existing file.
    bool always = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    SetLastError(always && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

} // namespace

STDAPI_(HANDLE) CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                            DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE)
{
    if (!lpFileName || !*lpFileName) {
        SetLastError(lpFileName ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return wincompat::Guarded<HANDLE>(INVALID_HANDLE_VALUE, [&] {
        return Create(wincompat::ToUtf8(lpFileName), dwDesiredAccess, dwCreationDisposition, dwFlagsAndAttributes);
    });
}

STDAPI_(BOOL) CloseHandle(HANDLE hObject)
{
    // Files and waitable objects are closed here; a search only by FindClose.
    constexpr auto closable = [](const wincompat::KernelObject &object) { return object.ClosedByCloseHandle(); };
    return wincompat::RemoveHandle(hObject, closable) ? TRUE : FailWith(ERROR_INVALID_HANDLE);
}

STDAPI_(BOOL) ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                       LPOVERLAPPED)
{
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    if (!lpBuffer && nNumberOfBytesToRead) return FailWith(ERROR_INVALID_PARAMETER);
    ssize_t n;
    while ((n = read(file->Descriptor(), lpBuffer, nNumberOfBytesToRead)) < 0 && errno == EINTR) {}
    if (n < 0) return FailWith(wincompat::Win32ErrorFromErrno(errno));
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = static_cast<DWORD>(n);
    return TRUE;
}

STDAPI_(BOOL) WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                        LPOVERLAPPED)
{
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    if (!lpBuffer && nNumberOfBytesToWrite) return FailWith(ERROR_INVALID_PARAMETER);
    // Windows writes everything or fails; a short write is carried on.
    DWORD written = 0;
    const auto *bytes = static_cast<const char *>(lpBuffer);
    while (written < nNumberOfBytesToWrite) {
        ssize_t n = write(file->Descriptor(), bytes + written, nNumberOfBytesToWrite - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = written;
            return FailWith(wincompat::Win32ErrorFromErrno(errno));
        }
        written += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = written;
    return TRUE;
}

STDAPI_(DWORD) GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    auto file = FileOf(hFile);
    if (!file) return INVALID_FILE_SIZE;
    struct stat info;
    if (fstat(file->Descriptor(), &info) != 0) {
        SetLastError(wincompat::Win32ErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    auto size = static_cast<ULONGLONG>(info.st_size);
    if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    // A size whose low part is all ones is told apart from failure by the last error.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

STDAPI_(DWORD) SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG *lpDistanceToMoveHigh, DWORD dwMoveMethod)
{
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    auto file = FileOf(hFile);
    if (!file) return INVALID_SET_FILE_POINTER;
    if (dwMoveMethod > FILE_END) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // Without a high part the distance is a signed 32-bit value; with one, a signed 64-bit one.
    off_t distance = lpDistanceToMoveHigh
                         ? static_cast<off_t>((static_cast<ULONGLONG>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
                                              static_cast<DWORD>(lDistanceToMove))
                         : static_cast<off_t>(lDistanceToMove);
    off_t position = lseek(file->Descriptor(), distance, kWhence[dwMoveMethod]);
    if (position < 0) {
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : wincompat::Win32ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<ULONGLONG>(position) >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position);
}

STDAPI_(BOOL) SetEndOfFile(HANDLE hFile)
{
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    off_t position = lseek(file->Descriptor(), 0, SEEK_CUR);
    if (position < 0 || ftruncate(file->Descriptor(), position) != 0)
        return FailWith(wincompat::Win32ErrorFromErrno(errno));
    return TRUE;
}

STDAPI_(BOOL) FlushFileBuffers(HANDLE hFile)
{
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    return fsync(file->Descriptor()) == 0 ? TRUE : FailWith(wincompat::Win32ErrorFromErrno(errno));
}

STDAPI_(DWORD) GetFinalPathNameByHandleW(HANDLE hFile, LPWSTR lpszFilePath, DWORD cchFilePath, DWORD dwFlags)
{
    if (dwFlags != (FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto file = FileOf(hFile);
    if (!file) return 0;
    return wincompat::Guarded<DWORD>(0, [&]() -> DWORD {
        const std::string link = "/proc/self/fd/" + std::to_string(file->Descriptor());
        std::string target(256, '\0');
        for (;;) {
            const ssize_t n = readlink(link.c_str(), target.data(), target.size());
            if (n < 0) {
                SetLastError(wincompat::Win32ErrorFromErrno(errno));
                return 0;
            }
            if (static_cast<size_t>(n) < target.size()) {
                target.resize(static_cast<size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        const std::u16string wide = wincompat::ToUtf16(target.data(), target.size());
        // Too small a buffer: the size needed, its terminator included.
        if (!lpszFilePath || wide.size() >= cchFilePath) return static_cast<DWORD>(wide.size() + 1);
        std::copy(wide.begin(), wide.end(), lpszFilePath);
        lpszFilePath[wide.size()] = 0;
        return static_cast<DWORD>(wide.size());
    });
}

namespace {

// The range of a LockFileEx call, or false for one that fcntl cannot express: an offset or
// an end beyond the largest off_t.
bool LockedRange(LPOVERLAPPED overlapped, DWORD lengthLow, DWORD lengthHigh, struct flock &range)
{
    const ULONGLONG offset = static_cast<ULONGLONG>(overlapped->OffsetHigh) << 32 | overlapped->Offset;
    const ULONGLONG length = static_cast<ULONGLONG>(lengthHigh) << 32 | lengthLow;
    constexpr ULONGLONG kLargest = 0x7FFFFFFFFFFFFFFFull;
    if (offset > kLargest || length > kLargest - offset) return false;
    range = {};
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    range.l_len = static_cast<off_t>(length);
    return true;
}

BOOL SetRangeLock(HANDLE hFile, short type, bool wait, LPOVERLAPPED overlapped, DWORD lengthLow, DWORD lengthHigh)
{
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    struct flock range;
    if (!overlapped || !LockedRange(overlapped, lengthLow, lengthHigh, range)) return FailWith(ERROR_INVALID_PARAMETER);
    // fcntl reads a length of 0 as "to the end of the file and beyond"; Windows locks nothing.
    if (range.l_len == 0) return TRUE;
    range.l_type = type;
    int result;
    while ((result = fcntl(file->Descriptor(), wait ? F_OFD_SETLKW : F_OFD_SETLK, &range)) != 0 && errno == EINTR) {}
    if (result == 0) return TRUE;
    return FailWith(errno == EAGAIN || errno == EACCES ? ERROR_LOCK_VIOLATION : wincompat::Win32ErrorFromErrno(errno));
}

} // namespace

STDAPI_(BOOL) LockFileEx(HANDLE hFile, DWORD dwFlags, DWORD, DWORD nNumberOfBytesToLockLow,
                         DWORD nNumberOfBytesToLockHigh, LPOVERLAPPED lpOverlapped)
{
    const short type = (dwFlags & LOCKFILE_EXCLUSIVE_LOCK) ? F_WRLCK : F_RDLCK;
    return SetRangeLock(hFile, type, !(dwFlags & LOCKFILE_FAIL_IMMEDIATELY), lpOverlapped, nNumberOfBytesToLockLow,
                        nNumberOfBytesToLockHigh);
}

STDAPI_(BOOL) UnlockFileEx(HANDLE hFile, DWORD, DWORD nNumberOfBytesToUnlockLow, DWORD nNumberOfBytesToUnlockHigh,
                           LPOVERLAPPED lpOverlapped)
{
    return SetRangeLock(hFile, F_UNLCK, false, lpOverlapped, nNumberOfBytesToUnlockLow, nNumberOfBytesToUnlockHigh);
}

namespace {

// 100 ns units since 1601, as Windows counts file times.
FILETIME FileTimeOf(const struct timespec &time)
{
    constexpr ULONGLONG kUnixEpochIn1601Units = 116444736000000000ULL;
    const ULONGLONG units = kUnixEpochIn1601Units + static_cast<ULONGLONG>(time.tv_sec) * 10000000ULL +
                            static_cast<ULONGLONG>(time.tv_nsec) / 100;
    return {static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
}

} // namespace

STDAPI_(BOOL) GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation)
{
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    if (!lpFileInformation) return FailWith(ERROR_INVALID_PARAMETER);
    struct stat info;
    if (fstat(file->Descriptor(), &info) != 0) return FailWith(wincompat::Win32ErrorFromErrno(errno));
    BY_HANDLE_FILE_INFORMATION &out = *lpFileInformation;
    out.dwFileAttributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    out.ftCreationTime = FileTimeOf(info.st_ctim);
    out.ftLastAccessTime = FileTimeOf(info.st_atim);
    out.ftLastWriteTime = FileTimeOf(info.st_mtim);
    out.dwVolumeSerialNumber = static_cast<DWORD>(info.st_dev);
    const auto size = static_cast<ULONGLONG>(info.st_size);
    out.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    out.nFileSizeLow = static_cast<DWORD>(size);
    out.nNumberOfLinks = static_cast<DWORD>(info.st_nlink);
    const auto index = static_cast<ULONGLONG>(info.st_ino);
    out.nFileIndexHigh = static_cast<DWORD>(index >> 32);
    out.nFileIndexLow = static_cast<DWORD>(index);
    return TRUE;
}
