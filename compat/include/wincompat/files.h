// Files: attributes, folders, search with the Windows wildcard rules, and file handles with
// byte-range locks. Paths are UTF-16 and reach the file system as UTF-8.
#pragma once

#include "oaidl.h"

typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

STDAPI_(void) GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_DEVICE 0x00000040
#define FILE_ATTRIBUTE_NORMAL 0x00000080
// Lets CreateFileW open a folder (for its information only).
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

typedef struct _WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

// The last path component is the pattern; '/' and '\\' both end the folder part. Directories
// are reported too, "." and ".." included when the pattern matches them.
STDAPI_(HANDLE) FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
STDAPI_(BOOL) FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
STDAPI_(BOOL) FindClose(HANDLE hFindFile);

// The name matching of FindFirstFileW, a function of this platform's own: '*' matches any run
// (also empty), '?' any one character, letters match without regard to ASCII case; a pattern
// ending in ".*" also matches names without a dot, one ending in "." names without an extension.
STDAPI_(BOOL) WincompatMatchFileName(LPCWSTR pattern, LPCWSTR name);

STDAPI_(DWORD) GetFileAttributesW(LPCWSTR lpFileName);

// A file's attributes, times and size, from one stat of its path (links followed, as FindFirstFileW
// reports them).
typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel } GET_FILEEX_INFO_LEVELS;
typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;
STDAPI_(BOOL) GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation);
// FILE_ATTRIBUTE_READONLY removes the write rights and its absence gives the owner's back; the
// other attributes have no place on this platform and are accepted as they are.
STDAPI_(BOOL) SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);

// A file's security descriptor. This platform's descriptor is its own form, self-contained
// and opaque to callers like the Windows one: the owner and group stand for the file's user
// and group, the DACL for its mode bits. Setting an owner or group the caller may not give
// fails with ERROR_INVALID_OWNER or ERROR_INVALID_PRIMARY_GROUP, and sets nothing.
typedef DWORD SECURITY_INFORMATION, *PSECURITY_INFORMATION;
typedef PVOID PSECURITY_DESCRIPTOR;
#define OWNER_SECURITY_INFORMATION 0x00000001L
#define GROUP_SECURITY_INFORMATION 0x00000002L
#define DACL_SECURITY_INFORMATION 0x00000004L
STDAPI_(BOOL) GetFileSecurityW(LPCWSTR lpFileName, SECURITY_INFORMATION RequestedInformation,
                               PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD nLength, LPDWORD lpnLengthNeeded);
STDAPI_(BOOL) SetFileSecurityW(LPCWSTR lpFileName, SECURITY_INFORMATION SecurityInformation,
                               PSECURITY_DESCRIPTOR pSecurityDescriptor);
STDAPI_(BOOL) CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
STDAPI_(BOOL) RemoveDirectoryW(LPCWSTR lpPathName);
STDAPI_(BOOL) DeleteFileW(LPCWSTR lpFileName);

#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_WRITE_THROUGH 0x00000008
STDAPI_(BOOL) MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
STDAPI_(BOOL) MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
STDAPI_(BOOL) CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);

#define GENERIC_READ 0x80000000
#define GENERIC_WRITE 0x40000000
#define GENERIC_EXECUTE 0x20000000
#define GENERIC_ALL 0x10000000
#define MAXIMUM_ALLOWED 0x02000000
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)

typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    union {
        struct {
            DWORD Offset;
            DWORD OffsetHigh;
        };
        PVOID Pointer;
    };
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

// Share modes are not enforced. Each handle has its own open file description, so the locks
// of two handles on one file exclude each other, in one process or in several.
STDAPI_(HANDLE) CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                            LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                            DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
STDAPI_(BOOL) CloseHandle(HANDLE hObject);
STDAPI_(BOOL) ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                       LPOVERLAPPED lpOverlapped);
STDAPI_(BOOL) WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                        LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
STDAPI_(DWORD) GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
STDAPI_(DWORD) SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG *lpDistanceToMoveHigh, DWORD dwMoveMethod);
STDAPI_(BOOL) SetEndOfFile(HANDLE hFile);
STDAPI_(BOOL) FlushFileBuffers(HANDLE hFile);

// The path of the file a handle is open on, with every symbolic link resolved. Only the
// default form (FILE_NAME_NORMALIZED, VOLUME_NAME_DOS) exists here: an absolute path.
#define FILE_NAME_NORMALIZED 0x0
#define VOLUME_NAME_DOS 0x0
STDAPI_(DWORD) GetFinalPathNameByHandleW(HANDLE hFile, LPWSTR lpszFilePath, DWORD cchFilePath, DWORD dwFlags);

#define LOCKFILE_FAIL_IMMEDIATELY 0x00000001
#define LOCKFILE_EXCLUSIVE_LOCK 0x00000002
// Byte-range locks of the handle, at the offset in lpOverlapped (which is required), released
// when the handle is closed or its process ends. They are advisory: ReadFile and WriteFile of
// a range another handle has locked go through, where Windows refuses them, so callers keep
// their data out of locked ranges as they must on Windows. A handle's own locks do not stack
// as on Windows (locking a range it holds again succeeds, and unlocking any range succeeds),
// and an exclusive lock needs a handle open for writing (Windows takes one for reading too).
STDAPI_(BOOL) LockFileEx(HANDLE hFile, DWORD dwFlags, DWORD dwReserved, DWORD nNumberOfBytesToLockLow,
                         DWORD nNumberOfBytesToLockHigh, LPOVERLAPPED lpOverlapped);
STDAPI_(BOOL) UnlockFileEx(HANDLE hFile, DWORD dwReserved, DWORD nNumberOfBytesToUnlockLow,
                           DWORD nNumberOfBytesToUnlockHigh, LPOVERLAPPED lpOverlapped);
