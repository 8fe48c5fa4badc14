// The change stamp and the watch of the catalogue file: which writes change the stamp, waits
// that end at once, time out or are woken by another process, listeners, and the cache that
// reads the file again once this process has learned of a change.
#include "store/catalogue_file.h"
#include "store/catalogue_watch.h"
#include "store/folder_watch.h"
#include "store/registry_store.h"

#include "store_test_support.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace storetest;
using Names = std::vector<kit::WString>;

class ChangeWatch : public StoreTest {
protected:
    kit::WString Stamp() { return CCatalogueStamp::Of(m_path).Text(); }
    HRESULT AddKey(const WCHAR *name)
    {
        CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
        CXmlRegistry key;
        root.OpenKey(name, key);
        return root.Save();
    }
    Names RootKeys()
    {
        CXmlRegistry root = OpenRegistry(m_path, false);
        Names names;
        root.EnumKeyNames(names);
        return names;
    }
    // The other process of these tests: it commits one value under Writers/<name>.
    std::thread OtherProcessCommits(const char *name)
    {
        const std::string command = std::string(ZRPB_STORE_WRITER_PROCESS) + " \"" + Narrow(m_path) + "\" " + name + " 1";
        return std::thread([command] { EXPECT_EQ(0, std::system(command.c_str())); });
    }
    void TearDown() override
    {
        InjectCatalogueWriteFaultForTesting(CatalogueWriteStep::Replace, 0);
        watch::RefuseChangeNotificationsForTesting(false);
        // A watcher told to stop ends by itself, a moment later.
        for (int i = 0; i < 1000 && watch::RunningWatchersForTesting() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(0u, watch::RunningWatchersForTesting()) << "nobody waits or listens any more";
        StoreTest::TearDown();
    }
};

TEST_F(ChangeWatch, StampChangesWithEveryReplacementAndOnlyThen)
{
    const kit::WString none = Stamp();
    EXPECT_EQ(W(u"none"), none);
    ASSERT_EQ(S_OK, AddKey(OLESTR("First")));
    const kit::WString first = Stamp();
    EXPECT_NE(none, first);
    RootKeys();
    OpenRegistry(m_path, true);
    EXPECT_EQ(first, Stamp()) << "reads leave the file as it is";

    InjectCatalogueWriteFaultForTesting(CatalogueWriteStep::Replace, ERROR_ACCESS_DENIED);
    EXPECT_NE(S_OK, AddKey(OLESTR("Failed")));
    InjectCatalogueWriteFaultForTesting(CatalogueWriteStep::Replace, 0);
    EXPECT_EQ(first, Stamp()) << "a write that failed renamed nothing into place";

    ASSERT_EQ(S_OK, AddKey(OLESTR("Second")));
    const kit::WString second = Stamp();
    EXPECT_NE(first, second);
    WriteBytes(m_catalogue, "<XMLRegistry />");
    const kit::WString byHand = Stamp();
    EXPECT_NE(second, byHand);
    std::filesystem::remove(m_catalogue);
    EXPECT_EQ(none, Stamp());
}

TEST_F(ChangeWatch, AWaitEndsAtOnceTimesOutOrIsWokenByAnotherProcess)
{
    ASSERT_EQ(S_OK, AddKey(OLESTR("Mine")));
    EXPECT_TRUE(watch::WaitForChange(m_path, W(u"an older stamp"), 60000)) << "no longer at that stamp: at once";
    const kit::WString now = watch::CurrentStamp(m_path).Text();
    EXPECT_FALSE(watch::WaitForChange(m_path, now, 50));

    EXPECT_EQ(Names{W(u"Mine")}, RootKeys());
    std::thread other;
    std::atomic<bool> woken{false};
    std::thread waiter([&] { woken = watch::WaitForChange(m_path, now, 60000); });
    other = OtherProcessCommits("Other");
    other.join();
    waiter.join();
    EXPECT_TRUE(woken);
    EXPECT_EQ((Names{W(u"Mine"), W(u"Writers")}), RootKeys()) << "the next read after the change loads the file";
}

TEST_F(ChangeWatch, AChangeByHandIsReportedOnceTheFolderIsQuiet)
{
    WriteBytes(m_catalogue, "<XMLRegistry />");
    const kit::WString before = watch::CurrentStamp(m_path).Text();
    std::atomic<bool> woken{false};
    std::thread waiter([&] { woken = watch::WaitForChange(m_path, before, 60000); });
    // Written in place, as an editor that keeps the file would.
    while (watch::RunningWatchersForTesting() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    WriteBytes(m_catalogue, "<XMLRegistry><Keys><Key Id=\"ByHand\" /></Keys></XMLRegistry>");
    waiter.join();
    EXPECT_TRUE(woken);
    EXPECT_EQ(Names{W(u"ByHand")}, RootKeys());
}

TEST_F(ChangeWatch, ListenersHearEachChangeOnceAndNothingAfterRemoval)
{
    ASSERT_EQ(S_OK, AddKey(OLESTR("Mine")));
    std::atomic<int> heard{0};
    watch::ListenerRegistration listening(m_path, [&](const kit::WString &stamp) {
        EXPECT_EQ(CCatalogueStamp::Of(m_path).Text(), stamp);
        ++heard;
    });
    const kit::WString before = Stamp();
    OtherProcessCommits("Other").join();
    // The listener is called on the watcher thread, some time after the other process ended.
    for (int i = 0; i < 2000 && heard == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(1, heard.load());
    listening.Remove();
    OtherProcessCommits("Again").join();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(1, heard.load()) << "nothing after removal";
    EXPECT_NE(before, Stamp());
}

} // namespace
