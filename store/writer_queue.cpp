#include "store/writer_queue.h"

#include <algorithm>
#include <array>

// The lock file. Byte 0 is the writer byte, the one byte earlier writers locked, so that they
// and this queue's writers still keep each other out. The queue's data lies from offset 16 on,
// clear of it, since on Windows a locked range cannot be read through another handle; the
// guard and the writers' own bytes lie at 4 GiB and above, where no data ever is.
struct CWriterQueue::Header {
    uint32_t magic;
    uint32_t reserved;
    uint64_t queueId;   // names the queue's events; new whenever the queue starts afresh
    uint64_t next;      // the next ticket to draw
    uint64_t head;      // no earlier ticket stands
    uint64_t headSince; // GetTickCount64 when head last moved
};


namespace {

constexpr uint32_t kMagic = 0x5150525A; // "ZRPQ"
constexpr ULONGLONG kHeaderOffset = CWriterQueue::kHeaderOffsetForTesting;
// Ticket t lives in slot t % kSlots: room for more waiting writers than a catalogue meets.
constexpr ULONGLONG kSlots = 512;
constexpr ULONGLONG kSlotsOffset = 64;
constexpr ULONGLONG kGuardByte = 1ull << 32;
// Tickets never come near this many: a header that says otherwise was damaged.
constexpr uint64_t kLastTicket = 1ull << 48;
constexpr ULONGLONG kSlotBytes = kGuardByte + 1;

// How often a waiter looks at the queue without being woken, and how long a writer whose
// turn came may take to take the writer byte before it is passed over.
constexpr ULONGLONG kLookMs = 500;
// A waiter this many tickets back looks once more seldom, up to the longest pause, which stays
// well inside the grace of a writer at its turn.
constexpr uint64_t kWaitersPerLook = 16;
constexpr ULONGLONG kLongestLookMs = 2000;
constexpr ULONGLONG kTurnGraceMs = 5000;

OVERLAPPED At(ULONGLONG offset)
{
    OVERLAPPED region{};
    region.Offset = static_cast<DWORD>(offset);
    region.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return region;
}

bool TryLockByte(HANDLE file, ULONGLONG offset)
{
    OVERLAPPED region = At(offset);
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &region) != FALSE;
}

void UnlockByte(HANDLE file, ULONGLONG offset)
{
    OVERLAPPED region = At(offset);
    UnlockFileEx(file, 0, 1, 0, &region);
}

// Whether another handle holds the byte. Never asked of a byte this handle holds: a posix
// handle would take its own lock again and then lose it. When the answer is unclear (the
// lock failed for another reason) the byte counts as held, so that nobody is passed over.
bool HeldElsewhere(HANDLE file, ULONGLONG offset)
{
    if (!TryLockByte(file, offset)) return true;
    UnlockByte(file, offset);
    return false;
}

bool Seek(HANDLE file, ULONGLONG offset)
{
    LONG high = static_cast<LONG>(offset >> 32);
    return SetFilePointer(file, static_cast<LONG>(offset), &high, FILE_BEGIN) != INVALID_SET_FILE_POINTER ||
           GetLastError() == ERROR_SUCCESS;
}

// Bytes beyond the end of the file read as zeros: a new lock file is an empty queue.
bool ReadAt(HANDLE file, ULONGLONG offset, void *data, DWORD size)
{
    std::fill_n(static_cast<char *>(data), size, '\0');
    DWORD read = 0;
    return Seek(file, offset) && ReadFile(file, data, size, &read, nullptr);
}

bool WriteAt(HANDLE file, ULONGLONG offset, const void *data, DWORD size)
{
    DWORD written = 0;
    return Seek(file, offset) && WriteFile(file, data, size, &written, nullptr) && written == size;
}

HRESULT LastError()
{
    const DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// Whether the header can be what writers left: the lock file may have been damaged (a flipped
// bit, an editor, a stray write), and a value out of its bounds would send a loop under the
// guard a long way. A header that fails is rebuilt: the writer byte still keeps every writer
// but one out, so nothing written depends on the queue, only the order of the turns.
bool IsSound(uint32_t magic, uint64_t head, uint64_t next, uint64_t headSince, ULONGLONG now) noexcept
{
    return magic == kMagic && head >= 1 && head <= next && next - head <= kSlots && next < kLastTicket &&
           headSince <= now;
}

uint64_t Mixed(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Different for every start of a queue, so that no event of an earlier queue of the same file
// or of another catalogue's queue answers to this one's names.
uint64_t NewQueueId(const void *seed)
{
    return Mixed(GetTickCount64() ^ Mixed(GetCurrentProcessId()) ^ Mixed(GetCurrentThreadId()) ^
                 Mixed(reinterpret_cast<uintptr_t>(seed)));
}

// "Local\ZRPluginBase.writer.<queue>.<ticket>": in the session's namespace, as the other
// writers of a catalogue normally are; others are woken by their own looks. Made without an
// allocation, as the queue's work must not fail for want of memory.
class DoorbellName {
public:
    DoorbellName(uint64_t queueId, uint64_t ticket) noexcept
    {
        WCHAR *out = m_text.data();
        for (const char *p = "Local\\ZRPluginBase.writer."; *p; ++p) *out++ = static_cast<WCHAR>(*p);
        out = Hex(out, queueId);
        *out++ = static_cast<WCHAR>('.');
        out = Hex(out, ticket);
        *out = 0;
    }
    const WCHAR *c_str() const noexcept { return m_text.data(); }

private:
    static WCHAR *Hex(WCHAR *out, uint64_t value) noexcept
    {
        for (int shift = 60; shift >= 0; shift -= 4) *out++ = static_cast<WCHAR>("0123456789abcdef"[(value >> shift) & 15]);
        return out;
    }

    std::array<WCHAR, 64> m_text{};
};

// The guard: held for the few reads and writes of one change of the queue. Taken by trying,
// as a blocking lock could not give up at the deadline (Windows cannot cancel a blocking
// LockFileEx of a synchronous handle); it is held for microseconds, so a few yields mostly do.
class QueueGuard {
public:
    explicit QueueGuard(HANDLE file) noexcept : m_file(file) {}
    QueueGuard(const QueueGuard &) = delete;
    QueueGuard &operator=(const QueueGuard &) = delete;
    ~QueueGuard()
    {
        if (m_held) UnlockByte(m_file, kGuardByte);
    }

    HRESULT Take(ULONGLONG deadline) noexcept
    {
        // A few yields, then sleeps that grow, each a little longer or shorter than the last
        // waiter's: hundreds of writers that try at once (each try a call to the Wine server
        // under Wine) would otherwise keep the holder itself from running.
        uint64_t jitter = Mixed(reinterpret_cast<uintptr_t>(this) ^ GetTickCount64());
        for (unsigned tries = 0;; ++tries) {
            if (TryLockByte(m_file, kGuardByte)) {
                m_held = true;
                return S_OK;
            }
            if (GetLastError() != ERROR_LOCK_VIOLATION) return LastError();
            if (GetTickCount64() >= deadline) return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
            if (tries < 4) {
                Sleep(0);
                continue;
            }
            const DWORD longest = 1u << std::min(tries - 4, 4u); // 1 to 16 ms
            jitter = Mixed(jitter);
            Sleep(1 + static_cast<DWORD>(jitter % longest));
        }
    }

private:
    HANDLE m_file;
    bool m_held = false;
};

} // namespace

bool CWriterQueue::IsSoundHeader(const Header &header) noexcept
{
    static_assert(sizeof(Header) == kHeaderSizeForTesting, "the header the tests damage");
    return IsSound(header.magic, header.head, header.next, header.headSince, GetTickCount64());
}

bool CWriterQueue::Stalled(const Header &header) const noexcept
{
    return GetTickCount64() - header.headSince > kTurnGraceMs && !HeldElsewhere(m_file, kWriterByte);
}

// Under the guard: moves head past every ticket that no longer stands (its writer left or its
// process ended) and past a writer that let its turn go by, writes the header if it changed
// and wakes the writer whose turn it now is. True when that is this queue's own ticket.
bool CWriterQueue::Advance(Header &header) noexcept
{
    bool moved = false;
    // Bounded by the slots: a sound header has no more tickets standing than that.
    for (ULONGLONG looked = 0; header.head < header.next && looked < kSlots; ++looked) {
        const uint64_t head = header.head;
        if (m_queued && head == m_ticket) break;
        const ULONGLONG slot = head % kSlots;
        uint64_t owner = 0;
        const bool stands = ReadAt(m_file, kSlotsOffset + slot * sizeof owner, &owner, sizeof owner) && owner == head &&
                            HeldElsewhere(m_file, kSlotBytes + slot);
        if (stands && (moved || !Stalled(header))) break;
        header.head = head + 1;
        header.headSince = GetTickCount64();
        moved = true;
    }
    if (moved) {
        WriteAt(m_file, kHeaderOffset, &header, sizeof header);
        if (!(m_queued && header.head == m_ticket)) Ring(header);
    }
    return m_queued && header.head == m_ticket;
}

void CWriterQueue::Ring(const Header &header) const noexcept
{
    if (header.head >= header.next) return;
    const kit::KernelHandle doorbell(OpenEventW(EVENT_MODIFY_STATE, FALSE, DoorbellName(header.queueId, header.head).c_str()));
    if (doorbell.IsValid()) SetEvent(doorbell.Get());
}

HRESULT CWriterQueue::DrawTicket(ULONGLONG deadline) noexcept
{
    for (;;) {
        HRESULT hr = TryDrawTicket(deadline);
        if (hr != HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION)) return hr;
        if (GetTickCount64() >= deadline) return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
        Sleep(10);
    }
}

HRESULT CWriterQueue::TryDrawTicket(ULONGLONG deadline) noexcept
{
    QueueGuard guard(m_file);
    HRESULT hr = guard.Take(deadline);
    if (FAILED(hr)) return hr;
    Header header;
    if (!ReadAt(m_file, kHeaderOffset, &header, sizeof header)) return LastError();
    if (!IsSoundHeader(header)) header = Header{kMagic, 0, NewQueueId(this), 1, 1, GetTickCount64()};
    // A full queue first lets go of the tickets that are gone; still full, it waits.
    if (header.next - header.head >= kSlots) Advance(header);
    if (header.next - header.head >= kSlots) return HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION);
    const uint64_t ticket = header.next;
    const ULONGLONG slot = ticket % kSlots;
    // A slot whose byte is still held belongs to a writer kSlots tickets back: the queue is
    // full until it goes (ERROR_LOCK_VIOLATION).
    if (!TryLockByte(m_file, kSlotBytes + slot)) return LastError();
    header.next = ticket + 1;
    // Straight to the head of an empty queue: its turn starts now.
    if (header.head == ticket) header.headSince = GetTickCount64();
    if (!WriteAt(m_file, kSlotsOffset + slot * sizeof ticket, &ticket, sizeof ticket) ||
        !WriteAt(m_file, kHeaderOffset, &header, sizeof header)) {
        hr = LastError();
        UnlockByte(m_file, kSlotBytes + slot);
        return hr;
    }
    m_queueId = header.queueId;
    m_ticket = ticket;
    m_queued = true;
    // Made before the guard goes, so that whoever wakes this ticket finds it. Without it this
    // writer only looks by itself.
    m_doorbell.Reset(CreateEventW(nullptr, FALSE, FALSE, DoorbellName(m_queueId, m_ticket).c_str()));
    return Advance(header) ? S_OK : S_FALSE;
}

HRESULT CWriterQueue::WaitForTurn(ULONGLONG deadline) noexcept
{
    for (;;) {
        HRESULT hr = DrawTicket(deadline);
        if (hr != S_FALSE) return hr;
        uint64_t behind = 0; // tickets ahead of this one at the last look
        uint64_t jitter = Mixed(m_queueId ^ m_ticket);
        for (;;) {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline) return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
            // The doorbell wakes a waiter at its turn; its own looks are for a holder that was
            // killed or a bell that could not ring. Far back in the queue there is no hurry: the
            // looks of hundreds of waiters would keep the guard, and under Wine its server, busy.
            jitter = Mixed(jitter);
            const ULONGLONG look = std::min(kLookMs * (1 + behind / kWaitersPerLook), kLongestLookMs);
            const DWORD pause = static_cast<DWORD>(std::min(look - look / 4 + jitter % (look / 2 + 1), deadline - now));
            if (m_doorbell.IsValid())
                WaitForSingleObject(m_doorbell.Get(), pause);
            else
                Sleep(pause);
            QueueGuard guard(m_file);
            if (FAILED(hr = guard.Take(deadline))) return hr;
            Header header;
            if (!ReadAt(m_file, kHeaderOffset, &header, sizeof header)) return LastError();
            // Passed over, or the queue started afresh under this writer: a new ticket.
            if (!IsSoundHeader(header) || header.queueId != m_queueId || header.head > m_ticket) break;
            if (Advance(header)) return S_OK;
            behind = m_ticket - header.head;
        }
        Leave();
    }
}

void CWriterQueue::Leave() noexcept
{
    if (!m_queued) return;
    QueueGuard guard(m_file);
    // A guard that does not come within a second (its holder stopped) is done without: the
    // ticket goes all the same, and the next writer finds that out when it looks.
    const bool guarded = SUCCEEDED(guard.Take(GetTickCount64() + 1000));
    UnlockByte(m_file, kSlotBytes + m_ticket % kSlots);
    m_queued = false;
    m_doorbell.Reset();
    Header header;
    if (guarded && ReadAt(m_file, kHeaderOffset, &header, sizeof header) && IsSoundHeader(header) &&
        header.queueId == m_queueId && header.head == m_ticket)
        Advance(header);
}

ULONGLONG CWriterQueue::TicketsDrawnForTesting(HANDLE lockFile) noexcept
{
    // Under the guard: a writer counted here has done drawing.
    QueueGuard guard(lockFile);
    Header header;
    if (FAILED(guard.Take(GetTickCount64() + 100)) || !ReadAt(lockFile, kHeaderOffset, &header, sizeof header) ||
        !IsSoundHeader(header))
        return 0;
    return header.next - 1;
}
