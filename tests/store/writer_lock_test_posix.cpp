// The writer lock on posix: the rights a new lock file gets, and writers killed while they
// hold the lock or wait for it, or stopped while they wait, which must not hold the others up.
#include "writer_lock_test_support.h"

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace storetest;
using namespace writerlocktest;

constexpr uid_t kNobody = 65534;

// Sets the process's umask for a scope.
class Umask {
public:
    explicit Umask(mode_t mask) : m_old(umask(mask)) {}
    Umask(const Umask &) = delete;
    Umask &operator=(const Umask &) = delete;
    ~Umask() { umask(m_old); }

private:
    mode_t m_old;
};

class LockFileRights : public WriterLockTest {
protected:
    struct stat LockFileStatus() const
    {
        struct stat info {};
        EXPECT_EQ(stat(Narrow(CCatalogueWriterLock::LockFilePath(m_path)).c_str(), &info), 0);
        return info;
    }
};

TEST_F(LockFileRights, BesideACatalogueItTakesTheCataloguesRightsNotTheUmask)
{
    WriteBytes(m_catalogue, "<XMLRegistry />");
    ASSERT_EQ(chmod(m_catalogue.c_str(), 0664), 0);
    // As root the owner can be given too; otherwise this user's own file, with its group.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(m_catalogue.c_str(), kNobody, kNobody), 0);
    }
    const Umask strict(077);
    {
        const CCatalogueWriterLock lock(m_path);
        ASSERT_EQ(lock.Status(), S_OK);
    }
    struct stat catalogue {};
    ASSERT_EQ(stat(m_catalogue.c_str(), &catalogue), 0);
    const struct stat lockFile = LockFileStatus();
    EXPECT_EQ(lockFile.st_mode & 07777, 0664u);
    EXPECT_EQ(lockFile.st_gid, catalogue.st_gid);
    EXPECT_EQ(lockFile.st_uid, catalogue.st_uid);
}

TEST_F(LockFileRights, BesideNoCatalogueItKeepsTheProcessDefaults)
{
    const Umask strict(077);
    {
        const CCatalogueWriterLock lock(m_path);
        ASSERT_EQ(lock.Status(), S_OK);
    }
    EXPECT_EQ(LockFileStatus().st_mode & 07777, 0600u);
}

// A writer in another process that takes the lock (or waits for it) until it is killed.
class OtherWriter : public WriterLockTest {
protected:
    void TearDown() override
    {
        if (m_child > 0) Kill();
        WriterLockTest::TearDown();
    }

    void StartChildWriter()
    {
        const std::string program = ZRPB_STORE_WRITER_PROCESS, catalogue = Narrow(m_path),
                          order = (m_folder / "order.txt").string();
        m_child = fork();
        if (m_child == 0) {
            execl(program.c_str(), program.c_str(), "hold", catalogue.c_str(), "child", order.c_str(), nullptr);
            _exit(127);
        }
        ASSERT_GT(m_child, 0);
    }

    void Kill()
    {
        kill(m_child, SIGKILL);
        waitpid(m_child, nullptr, 0);
        m_child = -1;
    }

    HRESULT AskAfterAWaitingChild(int signal);

    pid_t m_child = -1;
};

TEST_F(OtherWriter, AHolderKilledWhileOthersWaitLetsTheNextOneGo)
{
    StartChildWriter();
    WaitForAskers(1);
    HRESULT waited = E_FAIL;
    std::thread waiter([&] { waited = CCatalogueWriterLock(m_path).Status(); });
    WaitForAskers(2);
    Kill();
    waiter.join();
    EXPECT_EQ(waited, S_OK);
}

// A waiting child, something done to it, then a writer of this process that asks after it:
// what that writer's lock gets once this process's first writer lets go.
HRESULT OtherWriter::AskAfterAWaitingChild(int signal)
{
    auto holder = std::make_unique<CCatalogueWriterLock>(m_path);
    EXPECT_EQ(holder->Status(), S_OK);
    StartChildWriter();
    WaitForAskers(2);
    if (signal == SIGKILL)
        Kill();
    else
        EXPECT_EQ(kill(m_child, signal), 0);
    HRESULT waited = E_FAIL;
    std::thread waiter([&] { waited = CCatalogueWriterLock(m_path).Status(); });
    WaitForAskers(3);
    holder.reset();
    waiter.join();
    return waited;
}

TEST_F(OtherWriter, AWriterKilledWhileItWaitsIsPassedOver) { EXPECT_EQ(AskAfterAWaitingChild(SIGKILL), S_OK); }

// Stopped as by a debugger, its process lives on and keeps its ticket; when its turn comes and
// it does not take the lock, it is passed over after a few seconds.
TEST_F(OtherWriter, AWriterStoppedWhileItWaitsIsPassedOver) { EXPECT_EQ(AskAfterAWaitingChild(SIGSTOP), S_OK); }

} // namespace
