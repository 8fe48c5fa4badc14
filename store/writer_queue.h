// CWriterQueue: the queue of the writers of one catalogue, kept in its lock file, so that the
// writer lock goes to writers in the order they asked for it, whether they are threads of
// this process or of others. Each writer draws a ticket; its turn comes when every earlier
// ticket is gone. The lock file holds the tickets (read and changed only under a short
// byte-range lock, the guard), and each writer holds a byte-range lock of its own for as long
// as its ticket stands: the system drops it when the writer's process ends, so the ticket of
// a killed writer is seen as gone and skipped. A writer that leaves wakes the next one through
// an event named after the queue and that ticket, and a waiter looks at the queue by itself
// every half second, which is how a killed holder or an event that could not be opened (a
// writer of another session) still lets the next one go. A writer whose turn came but that
// has not taken the writer byte after some seconds (a stopped process) is passed over and
// draws a new ticket when it wakes. A process stopped in the microseconds it holds the guard
// holds the others up until it goes on, as one stopped while it holds the lock does: each of
// them gives up at its limit.
#pragma once

#include "kit/handles.h"

#include <cstdint>

class CWriterQueue {
public:
    // lockFile stays the caller's, open for reading and writing, for the queue's whole life.
    explicit CWriterQueue(HANDLE lockFile) noexcept : m_file(lockFile) {}
    CWriterQueue(const CWriterQueue &) = delete;
    CWriterQueue &operator=(const CWriterQueue &) = delete;
    ~CWriterQueue() { Leave(); }

    // Draws a ticket and waits for its turn until deadline (a GetTickCount64 time): S_OK at
    // its turn, HRESULT_FROM_WIN32(ERROR_TIMEOUT) when the deadline came first, or why the
    // lock file could not be used. The ticket stands until Leave, also after a failure.
    HRESULT WaitForTurn(ULONGLONG deadline) noexcept;

    // Gives the ticket back and wakes the writer whose turn comes next. The caller has let go
    // of the writer byte (the lock itself) first, so that the next one finds it free.
    void Leave() noexcept;

    // The lock file's byte that the writer at its turn holds while it writes.
    static constexpr ULONGLONG kWriterByte = 0;

    // Test seam: how many tickets the queue of this lock file has given out since it started,
    // so that a test can let writers ask one after the other; each of them has finished drawing
    // its ticket (0 while the queue is busy).
    static ULONGLONG TicketsDrawnForTesting(HANDLE lockFile) noexcept;

    // Where the queue's header lies in the lock file and how large it is, for the tests and the
    // fuzz target that damage it.
    static constexpr ULONGLONG kHeaderOffsetForTesting = 16;
    static constexpr DWORD kHeaderSizeForTesting = 40;

private:
    struct Header;
    static bool IsSoundHeader(const Header &header) noexcept;
    // S_OK at its turn already, S_FALSE to wait, or the failure.
    HRESULT DrawTicket(ULONGLONG deadline) noexcept;
    HRESULT TryDrawTicket(ULONGLONG deadline) noexcept;
    bool Advance(Header &header) noexcept;
    bool Stalled(const Header &header) const noexcept;
    void Ring(const Header &header) const noexcept;

    HANDLE m_file;
    uint64_t m_queueId = 0;
    uint64_t m_ticket = 0;
    bool m_queued = false;
    kit::KernelHandle m_doorbell;
};
