// Writers that commit and remove at once, in threads of one process and in many processes,
// with readers beside them: nothing committed is lost and nothing removed comes back, in
// any state a reader sees and in the file at the end.
#include "child_process.h"
#include "stress_test_support.h"

#include "store/registry_location.h"

#include "kit/text_conversion.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

namespace stress {
namespace {

using namespace service_harness;

class ConcurrencyTest : public StressTest {
protected:
    // Every writer ends holding its last two entries, and nobody else's are there.
    void ExpectFinalState(const std::map<uint32_t, std::vector<uint64_t>> &ids, const std::vector<uint32_t> &writers,
                          uint64_t commits)
    {
        EXPECT_EQ(ids.size(), writers.size());
        for (uint32_t writer : writers) {
            const auto found = ids.find(writer);
            ASSERT_NE(found, ids.end()) << "writer " << writer << " lost everything";
            std::vector<uint64_t> entries = found->second;
            std::sort(entries.begin(), entries.end());
            EXPECT_EQ(entries, (std::vector<uint64_t>{commits - 2, commits - 1})) << "writer " << writer;
        }
    }

    static std::vector<uint32_t> Writers(uint32_t processes, uint32_t threads)
    {
        std::vector<uint32_t> writers;
        for (uint32_t p = 0; p < processes; ++p)
            for (uint32_t t = 0; t < threads; ++t) writers.push_back(p << 8 | t);
        return writers;
    }

    std::map<uint32_t, std::vector<uint64_t>> IdsInFile()
    {
        const std::optional<std::vector<PluginEntry>> plugins =
            CategoryPlugins(CatalogueFileBytes(Catalogue()), ChurnCategory);
        EXPECT_TRUE(plugins) << "the file does not parse";
        return plugins ? NumberedIds(*plugins) : std::map<uint32_t, std::vector<uint64_t>>{};
    }
};

constexpr uint32_t kThreads = 8;

// The part ThreadSanitizer sees: the service's objects, its cache and the writer lock,
// shared by eight writing threads and readers that list through the same service.
TEST_F(ConcurrencyTest, ThreadsCommitAndRemoveWhileThreadsList)
{
    const uint64_t commits = EnvironmentNumber("ZRPB_STRESS_COMMITS", 10);
    SetRegistryPathForTesting(kit::FromUtf8(Catalogue()));
    const InProcessService process;
    ASSERT_EQ(process.Result(), S_OK);
    std::atomic<bool> writing{true};
    std::vector<std::thread> readers;
    std::atomic<unsigned long> listings{0};
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&] {
            HRESULT hr;
            const kit::ComPtr<IZRPBRegistration> service = NewService(hr);
            ASSERT_EQ(hr, S_OK);
            while (writing) {
                std::string failure;
                const auto ids = ListedChurnIds(service.Get(), failure);
                ASSERT_EQ(failure, "");
                ASSERT_EQ(ChurnViolation(ids), "");
                ++listings;
            }
        });
    }
    EXPECT_EQ(ChurnInThreads(0, kThreads, commits), "");
    writing = false;
    for (std::thread &reader : readers) reader.join();

    HRESULT hr;
    const kit::ComPtr<IZRPBRegistration> service = NewService(hr);
    std::string failure;
    ExpectFinalState(ListedChurnIds(service.Get(), failure), Writers(1, kThreads), commits);
    EXPECT_EQ(failure, "");
    ExpectFinalState(IdsInFile(), Writers(1, kThreads), commits);
    SetRegistryPathForTesting({});
    std::printf("concurrency test: 1 process x %u threads x %llu commits, %lu listings beside them\n", kThreads,
                static_cast<unsigned long long>(commits), listings.load());
}

TEST_F(ConcurrencyTest, ProcessesCommitAndRemoveWhileProcessesReadAfresh)
{
    // Every commit of 64 writers waits for the one writer lock: fewer rounds by default.
    const uint64_t commits = EnvironmentNumber("ZRPB_STRESS_COMMITS", 4);
    constexpr uint32_t kProcesses = 8;
    std::vector<std::unique_ptr<ChildProcess>> readers;
    for (int r = 0; r < 2; ++r)
        readers.push_back(std::make_unique<ChildProcess>(Worker(), std::vector<std::string>{"read", Catalogue(), "600000"}));
    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (uint32_t p = 0; p < kProcesses; ++p)
        writers.push_back(std::make_unique<ChildProcess>(
            Worker(), std::vector<std::string>{"churn", Catalogue(), std::to_string(p), std::to_string(kThreads),
                                               std::to_string(commits)}));
    // A reader thread of the driver as well, beside the reader processes.
    std::atomic<bool> writing{true};
    std::string violation;
    unsigned long reads = 0;
    std::thread reader([&] {
        while (writing && violation.empty()) {
            const std::string bytes = CatalogueFileBytes(Catalogue());
            if (bytes.empty()) continue;
            const std::optional<std::vector<PluginEntry>> plugins = CategoryPlugins(bytes, ChurnCategory);
            violation = plugins ? ChurnViolation(NumberedIds(*plugins)) : "a torn read";
            ++reads;
            PauseBetweenReads();
        }
    });
    for (const auto &writer : writers) EXPECT_EQ(writer->Wait(), 0) << "a churn process failed";
    writing = false;
    reader.join();
    std::ofstream(Catalogue() + ".stop") << "";
    for (const auto &reader : readers) EXPECT_EQ(reader->Wait(), 0) << "a reader process saw a broken state";
    EXPECT_EQ(violation, "");
    ExpectFinalState(IdsInFile(), Writers(kProcesses, kThreads), commits);
    std::printf("concurrency test: %u processes x %u threads x %llu commits, %lu reads beside them\n", kProcesses,
                kThreads, static_cast<unsigned long long>(commits), reads);
}

} // namespace
} // namespace stress
