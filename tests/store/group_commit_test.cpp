// Commits of several threads of one process reach the file together: one write for all that
// wait, each with a result of its own, and one that fails half-way leaves no trace.
#include "kit/com_boundary.h"
#include "store/catalogue_file.h"
#include "store/commit_queue.h"
#include "store/registry_store.h"

#include "store_test_support.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace storetest;

// The first group's writer waits here until the other threads have queued behind it.
std::atomic<size_t> g_waitForQueued{0};
kit::WString g_queuePath;
std::vector<size_t> g_groupSizes; // written by the groups' writers, one after the other
std::atomic<int> g_groupsBegun{0};

void HoldFirstGroup(size_t operations)
{
    g_groupSizes.push_back(operations);
    if (g_groupsBegun.fetch_add(1) != 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (QueuedCommitsForTesting(g_queuePath) < g_waitForQueued && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

CCatalogueOperation Describe(const char *category, const char *plugin, HRESULT outcome)
{
    return CCatalogueOperation::Describe({category, plugin}, [outcome](CXmlRegistry &key) -> HRESULT {
        ZRPB_RETURN_IF_FAILED(key.SetValue(OLESTR("Product"), OLESTR("written")));
        return outcome; // a failure after the first value: a description that stopped half-way
    });
}

class GroupCommit : public StoreTest {
protected:
    void TearDown() override
    {
        SetBeforeGroupWriteForTesting(nullptr);
        StoreTest::TearDown();
    }
};

TEST_F(GroupCommit, WaitingCommitsAreWrittenTogetherAndOneThatFailsFailsAlone)
{
    WriteBytes(m_catalogue, "<XMLRegistry><Keys><Key Id=\"{C}\"><Keys><Key Id=\"{Kept}\" /></Keys></Key></Keys></XMLRegistry>");
    g_queuePath = m_path;
    g_waitForQueued = 3;
    g_groupSizes.clear();
    g_groupsBegun = 0;
    SetBeforeGroupWriteForTesting(&HoldFirstGroup);
    const unsigned long writesBefore = CatalogueReplacementsForTesting();

    HRESULT first = E_UNEXPECTED;
    std::thread leader([&] { first = CommitInGroup(m_path, Describe("{C}", "{First}", S_OK)); });
    while (g_groupsBegun == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const struct {
        const char *plugin;
        HRESULT outcome;
    } queued[] = {{"{Second}", S_OK}, {"{Broken}", E_ABORT}, {"{Kept}", S_OK}};
    HRESULT results[3] = {E_UNEXPECTED, E_UNEXPECTED, E_UNEXPECTED};
    std::vector<std::thread> followers;
    for (int i = 0; i < 3; ++i)
        followers.emplace_back([&, i] { results[i] = CommitInGroup(m_path, Describe("{C}", queued[i].plugin, queued[i].outcome)); });
    leader.join();
    for (std::thread &follower : followers) follower.join();

    EXPECT_EQ(first, S_OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(results[i], queued[i].outcome) << queued[i].plugin;
    EXPECT_EQ(g_groupSizes, (std::vector<size_t>{1, 3})) << "the three that waited form one group";
    EXPECT_EQ(CatalogueReplacementsForTesting() - writesBefore, 2u);

    const std::string file = ReadBytes(m_catalogue);
    for (const char *written : {"{First}", "{Second}", "{Kept}"})
        EXPECT_NE(file.find(std::string("<Key Id=\"") + written + "\">"), std::string::npos) << written;
    EXPECT_EQ(file.find("{Broken}"), std::string::npos) << "nothing of the failed description";
    EXPECT_LT(file.find("{Kept}"), file.find("{First}")) << "a key already there keeps its place";
}

} // namespace
