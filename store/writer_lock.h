// CCatalogueWriterLock: the right to write one catalogue, held from the moment a writable
// copy is made until it has been written. Two locks, because neither is enough alone: an
// in-process gate for threads (the file lock does not exclude the threads of one process
// from each other on every platform), and an exclusive lock on a lock file beside the
// catalogue for other processes. The catalogue itself is replaced by rename, so a lock on it
// would be lost with the old file.
#pragma once

#include "store/file_handle.h"

class CCatalogueWriterLock {
public:
    // Waits until both locks are held, at most the wait limit (30 s unless a test set it):
    // then Status() is HRESULT_FROM_WIN32(ERROR_TIMEOUT). The other process's lock is polled
    // with growing pauses. A thread that already holds the lock of this path would wait for
    // itself: that raises CAtlException(E_UNEXPECTED) instead.
    explicit CCatalogueWriterLock(const kit::WString &cataloguePath);
    CCatalogueWriterLock(const CCatalogueWriterLock &) = delete;
    CCatalogueWriterLock &operator=(const CCatalogueWriterLock &) = delete;
    ~CCatalogueWriterLock();

    // S_OK, or why the lock file could not be locked: then other processes are not kept
    // out, and nothing may be written under this lock.
    HRESULT Status() const noexcept { return m_status; }

    static kit::WString LockFilePath(const kit::WString &cataloguePath);

    static constexpr DWORD kDefaultWaitLimitMs = 30000;
    // Test seam: the wait limit of later locks, process-wide.
    static void SetWaitLimitForTesting(DWORD milliseconds) noexcept;
    // Test seam: the longest single wait of this process so far, in milliseconds, from the
    // constructor's start until the lock was held or the wait given up.
    static DWORD LongestWaitForTesting() noexcept;

private:
    kit::WString m_path;
    FileHandle m_lockFile;
    HRESULT m_status = E_UNEXPECTED;
    bool m_gateEntered = false;
};
