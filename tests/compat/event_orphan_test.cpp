// A named event whose maker was killed with its handle open is removed by the next process
// that makes a named event; one whose maker still runs is left alone. Other processes on the
// machine (tests running beside this one) make named events too, so the test never asserts
// that an orphan is still there: only that a running maker's event stays and that a new
// maker's first named event has removed the killed one's.
#include <windows.h>

#include "in_child.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <sys/wait.h>

namespace {

TEST(EventOrphans, TheEventOfAKilledMakerGoesWithTheNextMaker)
{
    std::random_device random;
    const std::string text = "orphan-" + std::to_string(random());
    const std::u16string name(text.begin(), text.end());
    const auto *wide = reinterpret_cast<const WCHAR *>(name.c_str());

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t maker = fork();
    if (maker == 0) {
        char made = CreateEventW(nullptr, FALSE, FALSE, wide) ? 'y' : 'n';
        (void)!write(ready[1], &made, 1);
        for (;;) pause();
    }
    char made = 0;
    ASSERT_EQ(read(ready[0], &made, 1), 1);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(made, 'y');
    auto stillThere = [&] {
        return InChild([&] {
            CreateEventW(nullptr, FALSE, FALSE, nullptr); // an unnamed one removes nothing
            HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, wide);
            return event ? 1 : 0;
        });
    };
    EXPECT_EQ(stillThere(), 1) << "its maker still runs";
    kill(maker, SIGKILL);
    waitpid(maker, nullptr, 0);
    // A new process's first named event clears the orphans.
    EXPECT_EQ(InChild([] {
                  const std::u16string other = u"orphan-sweeper-" + std::u16string(1, u'x');
                  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, reinterpret_cast<const WCHAR *>(other.c_str()));
                  CloseHandle(event);
                  return 0;
              }),
              0);
    EXPECT_EQ(stillThere(), 0);
}

} // namespace
