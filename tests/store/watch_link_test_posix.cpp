// A catalogue that is a symbolic link to a file in another folder: another tool replaces the
// file at the end of the link, beside it, and leaves the link's own folder as it was (the
// module's writers touch it with their lock file). The watcher hears it through the target's
// folder.
#include "store/catalogue_watch.h"

#include "store_test_support.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace storetest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class WatchedLink : public StoreTest {
protected:
    void TearDown() override
    {
        for (int i = 0; i < 1000 && watch::RunningWatchersForTesting() != 0; ++i) std::this_thread::sleep_for(5ms);
        StoreTest::TearDown();
    }
};

TEST_F(WatchedLink, AChangeOfTheTargetInAnotherFolderIsHeard)
{
    fs::create_directory(m_folder / "elsewhere");
    WriteBytes(m_folder / "elsewhere" / "real.cfg", "<XMLRegistry />");
    fs::create_symlink(m_folder / "elsewhere" / "real.cfg", m_catalogue);
    std::atomic<int> heard{0};
    watch::ListenerRegistration listening(m_path, [&](const kit::WString &) { ++heard; });
    EXPECT_FALSE(watch::LookingForTesting(m_path));
    const kit::WString before = watch::CurrentStamp(m_path).Text();
    WriteBytes(m_folder / "elsewhere" / "real.cfg.new", "<XMLRegistry><Keys><Key Id=\"New\" /></Keys></XMLRegistry>");
    fs::rename(m_folder / "elsewhere" / "real.cfg.new", m_folder / "elsewhere" / "real.cfg");
    ASSERT_TRUE(fs::is_symlink(m_catalogue));
    for (int i = 0; i < 400 && heard == 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(heard.load(), 1) << "well within the watcher's look interval";
    EXPECT_NE(watch::CurrentStamp(m_path).Text(), before);
}

} // namespace
