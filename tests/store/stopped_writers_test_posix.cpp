// Writers in other processes that stop in the middle: one killed between its temporary file
// and the rename, one stopped (as by a debugger) while it holds the writer lock.
#include "store/catalogue_file.h"
#include "store/module_record_file.h"
#include "store/registry_store.h"
#include "store/writer_lock.h"

#include "store_test_support.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace storetest;

class StoppedWriter : public StoreTest {
protected:
    void TearDown() override
    {
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
        CCatalogueWriterLock::SetWaitLimitForTesting(CCatalogueWriterLock::kDefaultWaitLimitMs);
        StoreTest::TearDown();
    }

    HRESULT Commit(const WCHAR *name)
    {
        CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
        CXmlRegistry key;
        EXPECT_EQ(root.OpenKey(name, key), S_OK);
        return root.Save();
    }

    std::vector<std::string> Temporaries() const
    {
        std::vector<std::string> found;
        for (const std::string &name : FolderEntries(m_folder))
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) found.push_back(name);
        return found;
    }

    pid_t m_child = -1;
};

TEST_F(StoppedWriter, ATemporaryFileOfAKilledWriterIsRemovedByTheNextCommit)
{
    ASSERT_EQ(Commit(OLESTR("First")), S_OK);
    m_child = fork();
    if (m_child == 0) {
        SetBeforeCatalogueRenameForTesting([] { raise(SIGKILL); });
        Commit(OLESTR("Lost"));
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(m_child, &status, 0), m_child);
    m_child = -1;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(Temporaries().size(), 1u) << "the killed writer left its file";

    ReleaseRegistryCache();
    ASSERT_EQ(Commit(OLESTR("Second")), S_OK);
    EXPECT_TRUE(Temporaries().empty());
    std::vector<kit::WString> names;
    OpenRegistry(m_path, true).EnumKeyNames(names);
    EXPECT_EQ(names, (std::vector<kit::WString>{W(u"First"), W(u"Second")}));
}

TEST_F(StoppedWriter, AWriterStoppedWhileHoldingTheLockHoldsOthersUpOnlyToTheLimit)
{
    ASSERT_EQ(Commit(OLESTR("First")), S_OK);
    const std::string before = ReadBytes(m_catalogue);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    m_child = fork();
    if (m_child == 0) {
        close(ready[0]);
        CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
        const char locked = root.GetDocument()->HoldsWriterLock() ? 'y' : 'n';
        (void)!write(ready[1], &locked, 1);
        raise(SIGSTOP);
        _exit(0);
    }
    close(ready[1]);
    char locked = 0;
    ASSERT_EQ(read(ready[0], &locked, 1), 1);
    close(ready[0]);
    ASSERT_EQ(locked, 'y');

    constexpr auto kLimit = std::chrono::milliseconds(300);
    CCatalogueWriterLock::SetWaitLimitForTesting(static_cast<DWORD>(kLimit.count()));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Commit(OLESTR("Blocked")), HRESULT_FROM_WIN32(ERROR_TIMEOUT));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, kLimit);
    EXPECT_LT(waited, kLimit * 10);
    EXPECT_EQ(ReadBytes(m_catalogue), before);
    // Waiting is sleeping: far less processor time than the time waited.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_TIMEOUT), [&] {
        const std::clock_t cpu = std::clock();
        const HRESULT hr = Commit(OLESTR("Blocked"));
        EXPECT_LT(static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC, 0.1);
        return hr;
    }());

    kill(m_child, SIGKILL);
    waitpid(m_child, nullptr, 0);
    m_child = -1;
    EXPECT_EQ(Commit(OLESTR("After")), S_OK);
}

} // namespace

namespace {

TEST_F(StoppedWriter, AModuleRecordsWriterKilledBeforeItsRenameLeavesTheRecordsWhole)
{
    const auto put = [](const char *path) {
        return [path](ModuleRecords &records) {
            ModuleRecord record;
            record.path = path;
            records.Put(record);
        };
    };
    ASSERT_EQ(UpdateModuleRecords(m_path, put("/first.so")), S_OK);
    m_child = fork();
    if (m_child == 0) {
        SetBeforeCatalogueRenameForTesting([] { raise(SIGKILL); });
        UpdateModuleRecords(m_path, put("/lost.so"));
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(m_child, &status, 0), m_child);
    m_child = -1;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(Temporaries().size(), 1u);

    ModuleRecords records;
    ASSERT_EQ(ReadModuleRecords(m_path, records), S_OK);
    ASSERT_EQ(records.modules.size(), 1u);
    EXPECT_EQ(records.modules[0].path, "/first.so");
    ASSERT_EQ(UpdateModuleRecords(m_path, put("/second.so")), S_OK);
    EXPECT_TRUE(Temporaries().empty());
}

} // namespace
