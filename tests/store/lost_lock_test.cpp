// A writer whose lock went with its file (the lock file removed under it) or whose catalogue
// was replaced behind its back starts its commit again from the file: no acknowledged commit
// of another writer is lost.
#include "store/catalogue_file.h"
#include "store/commit_queue.h"
#include "store/registry_store.h"
#include "store/writer_lock.h"

#include "store_test_support.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

using namespace storetest;

// What happens while the first group's writer is stopped, holding the lock.
std::function<void()> g_meanwhile;
std::atomic<int> g_groups{0};

void StopFirstGroup(size_t)
{
    if (g_groups.fetch_add(1) == 0 && g_meanwhile) g_meanwhile();
}

CCatalogueOperation Describe(const char *plugin)
{
    return CCatalogueOperation::Describe({"{C}", plugin}, [](CXmlRegistry &key) -> HRESULT {
        return key.SetValue(OLESTR("Product"), OLESTR("written"));
    });
}

class LostLock : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        g_groups = 0;
        SetBeforeGroupWriteForTesting(&StopFirstGroup);
    }
    void TearDown() override
    {
        SetBeforeGroupWriteForTesting(nullptr);
        g_meanwhile = nullptr;
        StoreTest::TearDown();
    }

    // Another writer that does not go through this process's commit queue: a process of its own
    // as far as the lock is concerned.
    void CommitElsewhere(const OLECHAR *plugin, HRESULT &result)
    {
        std::thread other([&] {
            CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
            CXmlRegistry category, key;
            result = root.OpenKey(OLESTR("{C}"), category);
            if (SUCCEEDED(result)) result = category.OpenKey(plugin, key);
            if (SUCCEEDED(result)) result = key.SetValue(OLESTR("Product"), OLESTR("other"));
            if (SUCCEEDED(result)) result = root.Save();
        });
        other.join();
    }
};

TEST_F(LostLock, ALockFileRemovedUnderAWriterLosesNoCommit)
{
    WriteBytes(m_catalogue, "<XMLRegistry />");
    const std::filesystem::path lockFile = m_folder / "ZRPluginBase.cfg.lock";
    HRESULT other = E_UNEXPECTED;
    g_meanwhile = [&] {
        // Renamed away first: on Windows an open file cannot leave its name by deletion alone.
        std::error_code ignored;
        std::filesystem::rename(lockFile, m_folder / "removed.lock", ignored);
        std::filesystem::remove(m_folder / "removed.lock", ignored);
        CommitElsewhere(OLESTR("{Other}"), other);
    };
    EXPECT_EQ(CommitInGroup(m_path, Describe("{Stopped}")), S_OK);
    EXPECT_EQ(other, S_OK) << "the other writer made a lock file of its own and committed";
    EXPECT_EQ(g_groups.load(), 2) << "the stopped writer started again";
    const std::string file = ReadBytes(m_catalogue);
    for (const char *written : {"{Stopped}", "{Other}"})
        EXPECT_NE(file.find(std::string("<Key Id=\"") + written + "\">"), std::string::npos) << written << "\n" << file;
}

TEST_F(LostLock, ACatalogueReplacedBehindTheLockIsReadAgain)
{
    WriteBytes(m_catalogue, "<XMLRegistry />");
    g_meanwhile = [&] {
        // A writer that takes no lock (an editor, an old version): what it wrote is kept.
        const std::filesystem::path written = m_folder / "edited.cfg";
        WriteBytes(written, "<XMLRegistry>\n    <Keys>\n        <Key Id=\"{Edited}\" />\n    </Keys>\n</XMLRegistry>\n");
        std::filesystem::rename(written, m_catalogue);
    };
    EXPECT_EQ(CommitInGroup(m_path, Describe("{Stopped}")), S_OK);
    EXPECT_EQ(g_groups.load(), 2);
    const std::string file = ReadBytes(m_catalogue);
    for (const char *written : {"{Stopped}", "{Edited}"})
        EXPECT_NE(file.find(std::string("<Key Id=\"") + written + "\""), std::string::npos) << written << "\n" << file;
}

} // namespace
