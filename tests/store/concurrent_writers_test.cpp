// Writers in several threads and several processes at once: every commit survives.
#include "kit/text_conversion.h"
#include "store/registry_store.h"
#include "store/writer_lock.h"

#include "store_test_support.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

namespace {

using namespace storetest;

#define ZRPB_EXPECT_OK(expression) EXPECT_EQ((expression), S_OK) << #expression

class ConcurrentWriters : public StoreTest {
protected:
    // Writers/<writer> gets one value per commit, each in an access of its own.
    HRESULT Commit(const kit::WString &writer, int index)
    {
        CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
        CXmlRegistry key;
        ZRPB_EXPECT_OK(root.OpenKey(OLESTR("Writers"), key));
        ZRPB_EXPECT_OK(key.OpenKey(writer.c_str(), key));
        kit::WString name = kit::FromUtf8("V" + std::to_string(index));
        ZRPB_EXPECT_OK(key.SetValue(name.c_str(), writer.c_str()));
        return root.Save();
    }

    // Value count per writer, as a fresh read of the file gives it.
    std::map<kit::WString, size_t> CountsOnDisk()
    {
        ReleaseRegistryCache();
        return Counts(OpenRegistry(m_path, true));
    }

    static std::map<kit::WString, size_t> Counts(CXmlRegistry root)
    {
        std::map<kit::WString, size_t> counts;
        CXmlRegistry writers;
        root.OpenKey(OLESTR("Writers"), writers);
        std::vector<kit::WString> names;
        writers.EnumKeyNames(names);
        for (const kit::WString &name : names) {
            CXmlRegistry writer;
            writers.OpenKey(name.c_str(), writer);
            std::vector<kit::WString> values;
            writer.EnumValueNames(values);
            counts[name] = values.size();
        }
        return counts;
    }
};

TEST_F(ConcurrentWriters, ThreadsLoseNothingAndReadersNeverGoBack)
{
    constexpr int kWriters = 6, kCommits = 15, kReaders = 2;
    std::atomic<bool> writing{true};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            kit::WString writer = kit::FromUtf8("T" + std::to_string(w));
            for (int i = 0; i < kCommits; ++i) EXPECT_EQ(Commit(writer, i), S_OK);
        });
    }
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            std::map<kit::WString, size_t> seen;
            while (writing.load()) {
                for (const auto &[writer, count] : Counts(OpenRegistry(m_path, false))) {
                    EXPECT_GE(count, seen[writer]) << "a later snapshot lost a commit";
                    seen[writer] = count;
                }
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    writing = false;
    for (std::thread &thread : readers) thread.join();

    std::map<kit::WString, size_t> counts = CountsOnDisk();
    ASSERT_EQ(counts.size(), static_cast<size_t>(kWriters));
    for (const auto &[writer, count] : counts) EXPECT_EQ(count, static_cast<size_t>(kCommits)) << Narrow(writer);
}

TEST_F(ConcurrentWriters, ProcessesAndThreadsTogetherLoseNothing)
{
    constexpr int kProcesses = 4, kCommits = 10;
    const std::string program = ZRPB_STORE_WRITER_PROCESS;
    const std::string catalogue = Narrow(m_path);
    std::vector<std::thread> launchers;
    std::atomic<int> failures{0};
    for (int p = 0; p < kProcesses; ++p) {
        launchers.emplace_back([&, p] {
            // The program's path stays unquoted: a command line that begins with a quote
            // loses its first and last quotes in the Windows command processor.
            std::string command = program + " \"" + catalogue + "\" P" + std::to_string(p) + " " +
                                  std::to_string(kCommits);
            if (std::system(command.c_str()) != 0) ++failures;
        });
    }
    // This process writes at the same time.
    for (int i = 0; i < kCommits; ++i) EXPECT_EQ(Commit(W(u"Here"), i), S_OK);
    for (std::thread &launcher : launchers) launcher.join();
    EXPECT_EQ(failures.load(), 0);

    std::map<kit::WString, size_t> counts = CountsOnDisk();
    EXPECT_EQ(counts.size(), static_cast<size_t>(kProcesses + 1));
    for (const auto &[writer, count] : counts) EXPECT_EQ(count, static_cast<size_t>(kCommits)) << Narrow(writer);
}

// The lock file held as another process holds it: this handle's lock excludes the store's
// own handle on every platform.
class HeldLockFile {
public:
    explicit HeldLockFile(const kit::WString &catalogue)
        : m_file(CreateFileW(CCatalogueWriterLock::LockFilePath(catalogue).c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr))
    {
        OVERLAPPED region{};
        m_locked = m_file.IsValid() && LockFileEx(m_file.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &region);
    }
    HeldLockFile(const HeldLockFile &) = delete;
    HeldLockFile &operator=(const HeldLockFile &) = delete;
    ~HeldLockFile()
    {
        OVERLAPPED region{};
        if (m_locked) UnlockFileEx(m_file.Get(), 0, 1, 0, &region);
    }
    bool Locked() const { return m_locked; }

private:
    FileHandle m_file;
    bool m_locked = false;
};

class BoundedWait : public ConcurrentWriters {
protected:
    static constexpr DWORD kLimitMs = 300;
    void SetUp() override
    {
        ConcurrentWriters::SetUp();
        CCatalogueWriterLock::SetWaitLimitForTesting(kLimitMs);
    }
    void TearDown() override
    {
        CCatalogueWriterLock::SetWaitLimitForTesting(CCatalogueWriterLock::kDefaultWaitLimitMs);
        ConcurrentWriters::TearDown();
    }
};

TEST_F(BoundedWait, AWriterGivesUpOnALockThatIsNeverReleasedAndReadersDoNotWait)
{
    ZRPB_EXPECT_OK(Commit(W(u"Before"), 0));
    const std::string before = ReadBytes(m_catalogue);
    {
        HeldLockFile held(m_path);
        ASSERT_TRUE(held.Locked());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Commit(W(u"Blocked"), 0), HRESULT_FROM_WIN32(ERROR_TIMEOUT));
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(kLimitMs));
        EXPECT_EQ(ReadBytes(m_catalogue), before);
        // Readers take no lock.
        const auto readStart = std::chrono::steady_clock::now();
        EXPECT_EQ(CountsOnDisk().count(W(u"Before")), 1u);
        EXPECT_LT(std::chrono::steady_clock::now() - readStart, std::chrono::milliseconds(kLimitMs));
    }
    ZRPB_EXPECT_OK(Commit(W(u"After"), 0));
    EXPECT_EQ(CountsOnDisk().size(), 2u);
}

TEST_F(BoundedWait, ALockReleasedWithinTheLimitIsTaken)
{
    CCatalogueWriterLock::SetWaitLimitForTesting(10000);
    auto held = std::make_unique<HeldLockFile>(m_path);
    ASSERT_TRUE(held->Locked());
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        held.reset();
    });
    EXPECT_EQ(Commit(W(u"Waited"), 0), S_OK);
    releaser.join();
    EXPECT_EQ(CountsOnDisk().count(W(u"Waited")), 1u);
}

TEST_F(BoundedWait, AThreadOfThisProcessHoldingTheLockIsWaitedForNoLongerEither)
{
    std::atomic<bool> holding{false}, done{false};
    std::thread holder([&] {
        CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
        holding = true;
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Commit(W(u"Blocked"), 0), HRESULT_FROM_WIN32(ERROR_TIMEOUT));
    done = true;
    holder.join();
    ZRPB_EXPECT_OK(Commit(W(u"After"), 0));
}

} // namespace
