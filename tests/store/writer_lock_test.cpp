// The writer lock goes to writers in the order they asked for it: threads of this process
// and other processes alike, and a process's own threads get no preference.
#include "writer_lock_test_support.h"

#include <cstdlib>
#include <memory>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using namespace storetest;
using namespace writerlocktest;

class WriterLockOrder : public WriterLockTest {
protected:
    // A writer of this process: takes the lock and, holding it, appends its name to the order
    // file, as the other processes' writers do.
    std::thread ThreadWriter(const std::string &name)
    {
        return std::thread([this, name] {
            const CCatalogueWriterLock lock(m_path);
            EXPECT_EQ(lock.Status(), S_OK) << name;
            std::ofstream(OrderFile(), std::ios::binary | std::ios::app) << name << "\n";
        });
    }

    // A writer in another process, which appends its name to the order file.
    std::thread ProcessWriter(const std::string &name)
    {
        // The program's path stays unquoted: a command line that begins with a quote loses its
        // first and last quotes in the Windows command processor.
        const std::string command = std::string(ZRPB_STORE_WRITER_PROCESS) + " lock \"" + Narrow(m_path) + "\" " + name +
                                    " \"" + Narrow(Wide(OrderFile())) + "\"";
        return std::thread([command, name] { EXPECT_EQ(std::system(command.c_str()), 0) << name; });
    }

    std::filesystem::path OrderFile() const { return m_folder / "order.txt"; }
};

TEST_F(WriterLockOrder, ThreadsInTheOrderTheyAsked)
{
    auto holder = std::make_unique<CCatalogueWriterLock>(m_path);
    ASSERT_EQ(holder->Status(), S_OK);
    std::vector<std::thread> writers;
    for (const char *name : {"first", "second", "third", "fourth"}) {
        writers.push_back(ThreadWriter(name));
        WaitForAskers(writers.size() + 1);
    }
    holder.reset();
    for (std::thread &writer : writers) writer.join();
    EXPECT_EQ(ReadBytes(OrderFile()), "first\nsecond\nthird\nfourth\n");
}

// The holder's own next thread asked after the other process: it comes after it, where a
// lock that hands over inside the process first would let it go ahead.
TEST_F(WriterLockOrder, ProcessesAndThreadsInTheOrderTheyAsked)
{
    auto holder = std::make_unique<CCatalogueWriterLock>(m_path);
    ASSERT_EQ(holder->Status(), S_OK);
    std::vector<std::thread> writers;
    writers.push_back(ProcessWriter("process-a"));
    WaitForAskers(2);
    writers.push_back(ThreadWriter("thread"));
    WaitForAskers(3);
    writers.push_back(ProcessWriter("process-b"));
    WaitForAskers(4);
    holder.reset();
    for (std::thread &writer : writers) writer.join();
    EXPECT_EQ(ReadBytes(OrderFile()), "process-a\nthread\nprocess-b\n");
}

} // namespace
