// The watch where the common case does not hold: no change notification to be had, the
// catalogue's folder deleted and made again under a running watcher, a wait that began while
// the folder was missing, a time-out while a change is not reported yet. Each time the change
// still reaches the waits and the listeners, a little later at most.
#include "store/catalogue_watch.h"
#include "store/folder_watch.h"
#include "store/registry_store.h"

#include "store_test_support.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace storetest;
using namespace std::chrono_literals;

class DeafWatch : public StoreTest {
protected:
    HRESULT Commit(const WCHAR *name)
    {
        CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
        CXmlRegistry key;
        root.OpenKey(name, key);
        return root.Save();
    }
    // Waits (at most limit) until heard reaches count.
    static bool Reaches(const std::atomic<int> &heard, int count, std::chrono::milliseconds limit = 5s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (heard < count && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
        return heard >= count;
    }
    void TearDown() override
    {
        watch::RefuseChangeNotificationsForTesting(false);
        for (int i = 0; i < 1000 && watch::RunningWatchersForTesting() != 0; ++i) std::this_thread::sleep_for(5ms);
        EXPECT_EQ(0u, watch::RunningWatchersForTesting());
        StoreTest::TearDown();
    }
};

struct HostileCase {
    const char *name;
    bool refuseNotifications;
    bool folderGoesFirst;
};

// Three changes, each heard once, by a listener whose watcher got no notification or lost
// its folder before the changes came.
TEST_F(DeafWatch, AListenerHearsEveryChangeWithoutNotificationsAndAfterItsFolderCameBack)
{
    const HostileCase cases[] = {
        {"no notification for this process", true, false},
        {"the folder deleted and made again", false, true},
        {"both", true, true},
    };
    for (const HostileCase &hostile : cases) {
        SCOPED_TRACE(hostile.name);
        watch::RefuseChangeNotificationsForTesting(hostile.refuseNotifications);
        ASSERT_EQ(S_OK, Commit(OLESTR("Before")));
        std::atomic<int> heard{0};
        watch::ListenerRegistration listening(m_path, [&](const kit::WString &) { ++heard; });
        EXPECT_EQ(hostile.refuseNotifications, watch::LookingForTesting(m_path));
        int expected = 0;
        if (hostile.folderGoesFirst) {
            std::filesystem::remove_all(m_folder);
            EXPECT_TRUE(Reaches(heard, ++expected)) << "the file went with its folder";
            std::this_thread::sleep_for(50ms);
            // Removed through the Windows calls (under Wine), a folder that a handle keeps open
            // goes only with the handle; the watcher goes on hearing it then.
            if (!std::filesystem::exists(m_folder)) {
                EXPECT_TRUE(watch::LookingForTesting(m_path)) << "no folder to watch";
                std::filesystem::create_directories(m_folder);
            }
        }
        const WCHAR *names[] = {OLESTR("One"), OLESTR("Two"), OLESTR("Three")};
        for (const WCHAR *name : names) {
            ASSERT_EQ(S_OK, Commit(name));
            EXPECT_TRUE(Reaches(heard, ++expected));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(watch::kLookMs + 100));
        EXPECT_EQ(expected, heard.load()) << "each change once";
        EXPECT_EQ(hostile.refuseNotifications, watch::LookingForTesting(m_path))
            << "the notification is taken up again once the folder is back";
        listening.Remove();
        watch::RefuseChangeNotificationsForTesting(false);
        // The next case starts a watcher of its own.
        for (int i = 0; i < 1000 && watch::RunningWatchersForTesting() != 0; ++i) std::this_thread::sleep_for(5ms);
        std::filesystem::remove(m_catalogue);
        ReleaseRegistryCache();
    }
}

TEST_F(DeafWatch, AWaitThatBeganWhileTheFolderWasMissingEndsWithTheChange)
{
    std::filesystem::remove_all(m_folder);
    const kit::WString none = watch::CurrentStamp(m_path).Text();
    std::atomic<bool> woken{false};
    const auto began = std::chrono::steady_clock::now();
    std::thread waiter([&] { woken = watch::WaitForChange(m_path, none, 20000); });
    std::this_thread::sleep_for(100ms);
    std::filesystem::create_directories(m_folder);
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(S_OK, Commit(OLESTR("Restored")));
    waiter.join();
    EXPECT_TRUE(woken);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
}

TEST_F(DeafWatch, AWaitThatTimesOutLooksAtTheStampOnceMore)
{
    // The watcher looks every kLookMs; the wait is shorter and the change falls inside it.
    watch::RefuseChangeNotificationsForTesting(true);
    ASSERT_EQ(S_OK, Commit(OLESTR("Before")));
    const kit::WString before = watch::CurrentStamp(m_path).Text();
    std::thread writer([&] {
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(S_OK, Commit(OLESTR("During")));
    });
    const bool changed = watch::WaitForChange(m_path, before, 150);
    writer.join();
    EXPECT_TRUE(changed) << "the file is no longer at the caller's stamp";
}

} // namespace
