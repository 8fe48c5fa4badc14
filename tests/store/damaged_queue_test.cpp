// A lock file whose queue header was damaged wedges nobody: the writer that meets it rebuilds
// the queue and takes the lock within its limit, and so do the writers after it.
#include "writer_lock_test_support.h"

#include <chrono>
#include <cstdint>

namespace {

using namespace storetest;
using namespace writerlocktest;

// This is written to the lock file as raw bytes, so order and widths matter: two 4-byte fields,
// then four 8-byte ones, 40 bytes with no padding between them.
struct HeaderBytes {
    uint32_t magic;
    uint32_t reserved;
    uint64_t queueId;
    uint64_t next;
    uint64_t head;
    uint64_t headSince;
};
static_assert(sizeof(HeaderBytes) == CWriterQueue::kHeaderSizeForTesting);

constexpr uint32_t kMagic = 0x5150525A;
// Bit 40 alone: 5 + kFar differs from 5 in that single bit, yet puts next about a trillion tickets
// past head.
constexpr uint64_t kFar = 1ull << 40;

// Rows are queueId 7 with one thing wrong, except the last. For example, next 2000 with head 1
// leaves 1999 tickets outstanding, while ~0 with ~0 - 3 leaves only 3 but has no room to count on.
const struct {
    const char *name;
    HeaderBytes header;
} kDamagedHeaders[] = {
    {"next far beyond head (one flipped bit)", {kMagic, 0, 7, 5 + kFar, 5, 0}},
    {"head beyond next", {kMagic, 0, 7, 5, 9, 0}},
    {"more tickets than slots", {kMagic, 0, 7, 2000, 1, 0}},
    {"tickets at the end of their range", {kMagic, 0, 7, ~0ull, ~0ull - 3, 0}},
    {"head zero", {kMagic, 0, 7, 3, 0, 0}},
    {"head moved in the future", {kMagic, 0, 7, 6, 5, ~0ull}},
    {"wrong magic", {0x12345678, 0, 7, 6, 5, 0}},
    {"all ones", {~0u, ~0u, ~0ull, ~0ull, ~0ull, ~0ull}},
};

class DamagedQueue : public WriterLockTest {
protected:
    // Overwrites just the header and leaves other bytes of the file alone. OPEN_ALWAYS lets the
    // first case run before any writer has made the lock file.
    void Damage(const HeaderBytes &header)
    {
        const kit::ScopedHandle<kit::FileHandleTraits> file(
            CreateFileW(CCatalogueWriterLock::LockFilePath(m_path).c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file.IsValid());
        LONG high = 0;
        SetFilePointer(file.Get(), static_cast<LONG>(CWriterQueue::kHeaderOffsetForTesting), &high, FILE_BEGIN);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file.Get(), &header, sizeof header, &written, nullptr));
    }
};

TEST_F(DamagedQueue, AWriterRebuildsItWithinItsLimit)
{
    CCatalogueWriterLock::SetWaitLimitForTesting(5000);
    for (const auto &damaged : kDamagedHeaders) {
        SCOPED_TRACE(damaged.name);
        Damage(damaged.header);
        const auto start = std::chrono::steady_clock::now();
        // Each lock is released at the end of its pass, so the writers follow one another: the
        // first meets the damage, the other two use what it left.
        for (int writer = 0; writer < 3; ++writer) {
            const CCatalogueWriterLock lock(m_path);
            EXPECT_EQ(lock.Status(), S_OK) << "writer " << writer;
        }
        // The bound covers all three writers together, not each one.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        // A stranger in the queue's place reads as an empty queue again once rebuilt.
        EXPECT_EQ(CWriterQueue::TicketsDrawnForTesting(
                      kit::ScopedHandle<kit::FileHandleTraits>(
                          CreateFileW(CCatalogueWriterLock::LockFilePath(m_path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr))
                          .Get()),
                  3u);
    }
}

} // namespace
