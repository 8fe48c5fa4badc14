// CCatalogueWriterLock: the right to write one catalogue, held from the moment a writable
// copy is made until it has been written. Held as the lock file's first byte, locked by the
// writer's own handle on the lock file beside the catalogue (the catalogue itself is replaced
// by rename, so a lock on it would be lost with the old file); byte-range locks of two handles
// exclude each other also within one process, on Windows and on posix alike.
//
// Writers get it in the order they asked for it, threads of one process and other processes
// alike: they queue in the lock file (writer_queue.h) and each takes the byte only at its
// turn. Neither platform's blocking lock would do: on Linux an unlocked fcntl or flock lock
// wakes all its waiters, and whoever runs first takes it, which is most often a thread of the
// process that just let go; Wine's LockFileEx does the same through its server; and a blocking
// LockFileEx cannot give up at a limit. A waiter sleeps on an event until it is woken and
// looks at the queue by itself twice a second, so waiting costs no processor time beyond that.
// A writer killed while it holds the lock or waits for it loses its locks with its process,
// and the queue passes over its ticket. Writers of an earlier version take the byte without
// queuing: they are still kept out, though not served in turn.
//
// The lock holds only while the file it is on is the file at the lock path: a lock file that
// is removed or replaced (a clean-up script, an uninstaller) takes the lock with it, and the
// next writer makes a new file and locks that one. So a writer makes sure, once it holds the
// byte, that the file it locked is still the one at the path (same volume and file index), and
// asks again (StillHeld) just before it replaces the catalogue; a writer whose lock went that
// way has excluded nobody and starts its commit again, reading the catalogue afresh.
#pragma once

#include "store/file_handle.h"
#include "store/writer_queue.h"

#include <optional>

class CCatalogueWriterLock {
public:
    // Waits for its turn and the lock at most the wait limit (30 s unless a test set it), then
    // Status() is HRESULT_FROM_WIN32(ERROR_TIMEOUT). A thread that already holds the lock of
    // this path would wait for itself: that raises CAtlException(E_UNEXPECTED) instead.
    // A lock file made here beside an existing catalogue gets the catalogue's rights, so that
    // every user who may write the catalogue may open it; beside no catalogue it gets the
    // process's defaults.
    explicit CCatalogueWriterLock(const kit::WString &cataloguePath);
    CCatalogueWriterLock(const CCatalogueWriterLock &) = delete;
    CCatalogueWriterLock &operator=(const CCatalogueWriterLock &) = delete;
    ~CCatalogueWriterLock();

    // S_OK, or why the lock file could not be locked: then other processes are not kept
    // out, and nothing may be written under this lock.
    HRESULT Status() const noexcept { return m_status; }

    // S_OK while the locked file is still the one at the lock path; LockLost() when it was
    // removed or replaced since, so that another writer may hold the lock of the path now.
    HRESULT StillHeld() const noexcept;
    // What StillHeld gives when the lock went with its file, and what a write that found that,
    // or found the catalogue changed since it was read, returns to be started again.
    static HRESULT LockLost() noexcept { return HRESULT_FROM_WIN32(ERROR_FILE_INVALID); }

    static kit::WString LockFilePath(const kit::WString &cataloguePath);

    static constexpr DWORD kDefaultWaitLimitMs = 30000;
    // Test seam: the wait limit of later locks, process-wide.
    static void SetWaitLimitForTesting(DWORD milliseconds) noexcept;
    // Test seam: the longest single wait of this process so far, in milliseconds, from the
    // constructor's start until the lock was held or the wait given up.
    static DWORD LongestWaitForTesting() noexcept;

private:
    HRESULT Acquire(const kit::WString &lockPath, ULONGLONG deadline) noexcept;
    HRESULT TakeInTurn(const kit::WString &lockPath, ULONGLONG deadline) noexcept;
    void LetGo() noexcept;

    kit::WString m_lockPath;

    kit::WString m_path;
    FileHandle m_lockFile;
    std::optional<CWriterQueue> m_queue;
    HRESULT m_status = E_UNEXPECTED;
    bool m_listed = false;
};
