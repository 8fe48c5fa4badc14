// Many writer processes of several threads each, committing into one category with the
// default wait limit and nothing removed, so that every commit rewrites a growing file: no
// commit may time out and none may be lost. The run prints its time and the longest single
// wait for the writer lock that any of its processes saw; with ZRPB_STRESS_BASELINE=1 the
// same number of commits also runs from one thread, one after the other, for comparison.
// ZRPB_STRESS_LOAD gives the size as processes x threads x commits ("64x4x25").
#include "child_process.h"
#include "stress_test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

namespace stress {
namespace {

using namespace service_harness;

struct LoadSize {
    uint32_t processes = 4, threads = 2;
    uint64_t commits = 5;
};

LoadSize SizeFromEnvironment()
{
    LoadSize size;
    const char *text = std::getenv("ZRPB_STRESS_LOAD");
    unsigned long p = 0, t = 0;
    unsigned long long c = 0;
    if (text && std::sscanf(text, "%lux%lux%llu", &p, &t, &c) == 3 && p && t && c)
        size = {static_cast<uint32_t>(p), static_cast<uint32_t>(t), c};
    return size;
}

struct LoadRun {
    double seconds = 0;
    unsigned long longestWaitMs = 0;
    unsigned long timeouts = 0;
    std::set<std::pair<uint32_t, uint64_t>> failed;
    int badExits = 0;
};

class LoadTest : public StressTest {
protected:
    // Runs the writer processes against catalogue and gathers what they report.
    static LoadRun RunLoad(const std::string &catalogue, uint32_t processes, uint32_t threads, uint64_t commits);
};

LoadRun LoadTest::RunLoad(const std::string &catalogue, uint32_t processes, uint32_t threads, uint64_t commits)
{
    LoadRun run;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (uint32_t p = 0; p < processes; ++p)
        writers.push_back(std::make_unique<ChildProcess>(
            Worker(),
            std::vector<std::string>{"load", catalogue, std::to_string(p), std::to_string(threads),
                                     std::to_string(commits)}));
    for (const auto &writer : writers) {
        std::string line;
        while (writer->ReadLine(line)) {
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word == "failed") {
                uint32_t id = 0;
                uint64_t n = 0;
                std::string hr;
                words >> id >> n >> hr;
                run.failed.insert({id, n});
                if (std::strtoul(hr.c_str(), nullptr, 16) == static_cast<uint32_t>(HRESULT_FROM_WIN32(ERROR_TIMEOUT)))
                    ++run.timeouts;
            } else if (word == "longest") {
                unsigned long ms = 0;
                words >> word >> ms;
                run.longestWaitMs = std::max(run.longestWaitMs, ms);
            }
        }
        if (writer->Wait() != 0) ++run.badExits;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

TEST_F(LoadTest, ManyProcessesCommitWithinTheDefaultWaitLimit)
{
    const LoadSize size = SizeFromEnvironment();
    const LoadRun run = RunLoad(Catalogue(), size.processes, size.threads, size.commits);
    EXPECT_EQ(run.badExits, 0) << "a writer process did not run through";

    const std::optional<std::vector<PluginEntry>> plugins = CategoryPlugins(CatalogueFileBytes(Catalogue()), LoadCategory);
    ASSERT_TRUE(plugins) << "the file does not parse";
    const std::map<uint32_t, std::vector<uint64_t>> ids = NumberedIds(*plugins);
    unsigned long lost = 0;
    for (uint32_t p = 0; p < size.processes; ++p) {
        for (uint32_t t = 0; t < size.threads; ++t) {
            const uint32_t writer = p << 8 | t;
            const auto found = ids.find(writer);
            for (uint64_t n = 0; n < size.commits; ++n) {
                const bool present =
                    found != ids.end() && std::find(found->second.begin(), found->second.end(), n) != found->second.end();
                if (!present && !run.failed.count({writer, n})) ++lost;
            }
        }
    }
    EXPECT_EQ(lost, 0u) << "acknowledged commits are missing from the file";
    EXPECT_EQ(run.failed.size(), 0u) << run.timeouts << " of the failed commits timed out";
    std::printf("load test: %u processes x %u threads x %llu commits: %zu failed (%lu timed out), %lu lost, "
                "%.1f s, longest wait %lu ms\n",
                size.processes, size.threads, static_cast<unsigned long long>(size.commits), run.failed.size(),
                run.timeouts, lost, run.seconds, run.longestWaitMs);
    std::fflush(stdout);

    if (EnvironmentNumber("ZRPB_STRESS_BASELINE", 0) == 0) return;
    const uint64_t all = size.processes * size.threads * size.commits;
    const LoadRun serial = RunLoad((Folder() / "serial.cfg").string(), 1, 1, all);
    EXPECT_EQ(serial.failed.size(), 0u);
    std::printf("load test: the same %llu commits from one thread: %.1f s (the run took %.2f of it)\n",
                static_cast<unsigned long long>(all), serial.seconds, run.seconds / serial.seconds);
    std::fflush(stdout);
}

} // namespace
} // namespace stress
