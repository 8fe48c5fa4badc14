// Writers killed outright at random moments while readers parse the file: afterwards every
// commit that a writer acknowledged is in the file once, with its own content, no reader
// ever saw a torn file, and no temporary file is left behind.
#include "child_process.h"
#include "stress_test_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace stress {
namespace {

using namespace service_harness;

struct Acknowledged {
    std::mutex mutex;
    std::condition_variable arrived;
    std::map<uint32_t, std::vector<uint64_t>> byWriter;
    std::set<uint32_t> ended;

    size_t Count(uint32_t writer)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return byWriter[writer].size();
    }
};

// Reads the child's acknowledgements until its output ends.
void CollectAcknowledgements(ChildProcess &child, uint32_t writer, Acknowledged &acknowledged)
{
    std::string line;
    while (child.ReadLine(line)) {
        const std::lock_guard<std::mutex> lock(acknowledged.mutex);
        acknowledged.byWriter[writer].push_back(std::stoull(line));
        acknowledged.arrived.notify_all();
    }
    const std::lock_guard<std::mutex> lock(acknowledged.mutex);
    acknowledged.ended.insert(writer);
    acknowledged.arrived.notify_all();
}

// Parses the file over and over; each state must be whole, and none may hold fewer
// descriptions than one read before it (nothing here removes any).
class FileReader {
public:
    explicit FileReader(std::string catalogue) : m_catalogue(std::move(catalogue)), m_thread([this] { Run(); }) {}
    ~FileReader() { Stop(); }

    void Stop()
    {
        m_running = false;
        if (m_thread.joinable()) m_thread.join();
    }
    unsigned long Reads() const { return m_reads; }
    unsigned long Torn() const { return m_torn; }
    unsigned long Shrunk() const { return m_shrunk; }

private:
    void Run()
    {
        size_t seen = 0;
        while (m_running) {
            const std::string bytes = CatalogueFileBytes(m_catalogue);
            if (bytes.empty()) continue;
            const std::optional<std::vector<PluginEntry>> plugins = CategoryPlugins(bytes, CrashCategory);
            ++m_reads;
            if (!plugins) {
                ++m_torn;
                continue;
            }
            if (plugins->size() < seen) ++m_shrunk;
            seen = std::max(seen, plugins->size());
            PauseBetweenReads();
        }
    }

    std::string m_catalogue;
    std::atomic<bool> m_running{true};
    std::atomic<unsigned long> m_reads{0}, m_torn{0}, m_shrunk{0};
    std::thread m_thread;
};

using CrashTest = StressTest;

TEST_F(CrashTest, KilledWritersLoseNoAcknowledgedCommit)
{
    const unsigned long kills = EnvironmentNumber("ZRPB_STRESS_KILLS", 20);
    constexpr int kSlots = 2;
    Acknowledged acknowledged;
    std::atomic<unsigned long> killed{0}, incarnations{0}, exitedEarly{0};
    {
        FileReader readers[] = {FileReader(Catalogue()), FileReader(Catalogue())};
        std::vector<std::thread> slots;
        for (int slot = 0; slot < kSlots; ++slot) {
            slots.emplace_back([&, slot] {
                std::mt19937 random(std::random_device{}() + static_cast<unsigned>(slot));
                while (killed.fetch_add(1) < kills) {
                    const uint32_t writer = static_cast<uint32_t>(++incarnations);
                    ChildProcess child(Worker(), {"commit", Catalogue(), std::to_string(writer), "0"});
                    ASSERT_TRUE(child.Started());
                    std::thread collector([&] { CollectAcknowledgements(child, writer, acknowledged); });
                    // Mostly once it has written a few, now and then while it may still be
                    // starting; then at a moment anywhere in a commit.
                    if (random() % 4 != 0) {
                        const size_t wanted = 1 + random() % 4;
                        std::unique_lock<std::mutex> lock(acknowledged.mutex);
                        acknowledged.arrived.wait_for(lock, std::chrono::seconds(60),
                                                      [&] {
                                                          return acknowledged.byWriter[writer].size() >= wanted ||
                                                                 acknowledged.ended.count(writer) > 0;
                                                      });
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 10000));
                    child.Kill();
                    if (child.Wait() != -1) ++exitedEarly;
                    collector.join();
                }
            });
        }
        for (std::thread &slot : slots) slot.join();
        // One writer that ends on its own: its writes are the last, after all the kills.
        const uint32_t last = static_cast<uint32_t>(++incarnations);
        ChildProcess child(Worker(), {"commit", Catalogue(), std::to_string(last), "3"});
        CollectAcknowledgements(child, last, acknowledged);
        EXPECT_EQ(child.Wait(), 0);
        EXPECT_EQ(acknowledged.Count(last), 3u);
        for (FileReader &reader : readers) {
            reader.Stop();
            EXPECT_EQ(reader.Torn(), 0u) << "of " << reader.Reads() << " reads";
            EXPECT_EQ(reader.Shrunk(), 0u) << "of " << reader.Reads() << " reads";
            RecordProperty("reads", static_cast<int>(reader.Reads()));
        }
    }
    EXPECT_EQ(exitedEarly, 0u) << "a writer ended before it was killed";

    const std::optional<std::vector<PluginEntry>> plugins = CategoryPlugins(CatalogueFileBytes(Catalogue()), CrashCategory);
    ASSERT_TRUE(plugins) << "the file does not parse";
    std::map<std::string, std::string> present;
    for (const PluginEntry &plugin : *plugins)
        EXPECT_TRUE(present.emplace(plugin.id, plugin.product).second) << plugin.id << " is in the file twice";
    size_t checked = 0;
    for (const auto &[writer, entries] : acknowledged.byWriter) {
        for (uint64_t n : entries) {
            const auto found = present.find(GuidText(NumberedGuid(writer, n)));
            ASSERT_NE(found, present.end()) << "acknowledged " << ProductText(writer, n) << " is lost";
            EXPECT_EQ(found->second, ProductText(writer, n));
            ++checked;
        }
    }
    EXPECT_GE(checked, 3u);
    // A writer killed between creating its temporary file and renaming it leaves the file
    // behind; the next writer that holds the lock clears such leftovers away, and the last
    // writer here ended on its own.
    const std::vector<std::string> leftovers = LeftoverFiles();
    EXPECT_EQ(leftovers, std::vector<std::string>{});
    std::printf("crash test: %lu kills, %zu acknowledged commits checked, %zu descriptions in the file, "
                "%zu temporary files left\n",
                static_cast<unsigned long>(std::min<unsigned long>(killed.load(), kills)), checked, present.size(),
                leftovers.size());
}

} // namespace
} // namespace stress
