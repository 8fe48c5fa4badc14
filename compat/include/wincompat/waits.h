// Waitable objects: events, change notifications on a folder, and the waits on them. Each
// object is a file descriptor underneath (an eventfd, an inotify instance), so a wait on
// several is one poll(2) and costs nothing while nothing happens.
#pragma once

#include "files.h"

#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_TIMEOUT 258L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
#define MAXIMUM_WAIT_OBJECTS 64
#define SYNCHRONIZE 0x00100000L
#define EVENT_MODIFY_STATE 0x0002
#define EVENT_ALL_ACCESS 0x1F0003

// Events. A manual-reset event stays signalled until ResetEvent; an auto-reset one releases one
// wait and is reset by it. An unnamed event is a descriptor of this process. A named one is one
// object for every process that opens the name, as on Windows within a session: a word in a
// small shared-memory object, which goes when its last handle is closed (or stays behind,
// unused, after a process that held it was killed, until the next process that makes a named
// event removes it). Names are compared as Windows compares them, exactly, but reach the
// system as a 64-bit hash, so two names could meet in one event: a caller must take a wake-up
// as a hint and look again, as every Windows waiter should. Only the creating user may open
// one (the default security of Windows). WaitForSingleObject waits on either kind;
// WaitForMultipleObjects does not take named events.
STDAPI_(HANDLE) CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                             LPCWSTR lpName);
STDAPI_(HANDLE) OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
STDAPI_(BOOL) SetEvent(HANDLE hEvent);
STDAPI_(BOOL) ResetEvent(HANDLE hEvent);

// Change notifications on one folder (bWatchSubtree must be FALSE): the handle is signalled
// once something the filter names changed in the folder, and stays so until
// FindNextChangeNotification, which forgets what happened so far and waits for the next
// change. A failure gives INVALID_HANDLE_VALUE. On inotify: FILE_NAME and DIR_NAME are
// creations, deletions and renames in the folder, SIZE and LAST_WRITE writes, ATTRIBUTES
// changes of the metadata. With WINCOMPAT_REFUSE_CHANGE_NOTIFICATIONS set (not empty) in the
// environment every call fails as it does past the per-user limit of inotify instances.
#define FILE_NOTIFY_CHANGE_FILE_NAME 0x00000001
#define FILE_NOTIFY_CHANGE_DIR_NAME 0x00000002
#define FILE_NOTIFY_CHANGE_ATTRIBUTES 0x00000004
#define FILE_NOTIFY_CHANGE_SIZE 0x00000008
#define FILE_NOTIFY_CHANGE_LAST_WRITE 0x00000010
#define FILE_NOTIFY_CHANGE_SECURITY 0x00000100
STDAPI_(HANDLE) FindFirstChangeNotificationW(LPCWSTR lpPathName, BOOL bWatchSubtree, DWORD dwNotifyFilter);
STDAPI_(BOOL) FindNextChangeNotification(HANDLE hChangeHandle);
STDAPI_(BOOL) FindCloseChangeNotification(HANDLE hChangeHandle);

// bWaitAll must be FALSE: the wait ends with the first signalled handle (the lowest index
// when several are), at dwMilliseconds (INFINITE: never), or with WAIT_FAILED for a handle
// that cannot be waited on.
STDAPI_(DWORD) WaitForMultipleObjects(DWORD nCount, const HANDLE *lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);
STDAPI_(DWORD) WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

// What a file handle is open on: the file system's identity of the file (device and inode as
// volume serial number and file index), its size, times and link count.
typedef struct _BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *PBY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;
STDAPI_(BOOL) GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation);

#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003
// FILE_TYPE_DISK for files and folders, FILE_TYPE_CHAR for devices, FILE_TYPE_PIPE for FIFOs
// and sockets.
STDAPI_(DWORD) GetFileType(HANDLE hFile);
