// The frame of the writer lock's tests: a long wait limit, and a wait for the writers that
// have asked for the lock so far, so that a test can make writers ask one after the other.
#pragma once

#include "store/writer_lock.h"

#include "kit/handles.h"
#include "store_test_support.h"

#include <chrono>
#include <thread>

namespace writerlocktest {

class WriterLockTest : public storetest::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Long enough for a loaded machine; a writer that times out fails its test anyway.
        CCatalogueWriterLock::SetWaitLimitForTesting(60000);
    }
    void TearDown() override
    {
        CCatalogueWriterLock::SetWaitLimitForTesting(CCatalogueWriterLock::kDefaultWaitLimitMs);
        StoreTest::TearDown();
    }

    // Waits until the queue has given out count tickets: the writers that asked so far.
    void WaitForAskers(ULONGLONG count) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            // Opened afresh each time: the first writer may not have made the file yet.
            const kit::ScopedHandle<kit::FileHandleTraits> file(
                CreateFileW(CCatalogueWriterLock::LockFilePath(m_path).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
            if (file.IsValid() && CWriterQueue::TicketsDrawnForTesting(file.Get()) >= count) return;
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "writer " << count << " never asked";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

} // namespace writerlocktest
