#include "platform_under_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

TEST(LastError, BelongsToTheThread)
{
    // The threads hand over through atomics only: starting and joining a thread are system
    // calls, which may set the caller's last error themselves.
    std::atomic<int> step{0};
    DWORD seenByOther = 1;
    std::thread other([&] {
        while (step.load() != 1) std::this_thread::yield();
        seenByOther = GetLastError();
        SetLastError(ERROR_FILE_NOT_FOUND);
        step.store(2);
    });
    SetLastError(ERROR_ACCESS_DENIED);
    step.store(1);
    while (step.load() != 2) {
    }
    const DWORD mine = GetLastError();
    other.join();
    EXPECT_EQ(0u, seenByOther);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), mine);
}

TEST(ErrorMode, ProcessWideAndReturnsThePrevious)
{
    constexpr UINT quiet =
        SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOALIGNMENTFAULTEXCEPT | SEM_NOOPENFILEERRORBOX;
    UINT original = SetErrorMode(quiet);
    EXPECT_EQ(quiet, GetErrorMode());
    UINT seenByOther = 0;
    std::thread([&] { seenByOther = GetErrorMode(); }).join();
    EXPECT_EQ(quiet, seenByOther);
    EXPECT_EQ(quiet, SetErrorMode(original));
    EXPECT_EQ(original, GetErrorMode());
}

TEST(ThreadLocale, PerThreadStartingAsTheUsers)
{
    EXPECT_EQ(0x0409u, GetSystemDefaultLCID());
    EXPECT_EQ(0x0409u, GetUserDefaultLCID());
    EXPECT_EQ(0x0409u, GetThreadLocale());
    EXPECT_EQ(0x0800u, static_cast<DWORD>(LOCALE_SYSTEM_DEFAULT));
    EXPECT_EQ(0x0400u, static_cast<DWORD>(LOCALE_USER_DEFAULT));
    EXPECT_EQ(0x0407u, static_cast<DWORD>(MAKELCID(MAKELANGID(0x07, SUBLANG_DEFAULT), SORT_DEFAULT)));

    ASSERT_TRUE(SetThreadLocale(0x0407));
    EXPECT_EQ(0x0407u, GetThreadLocale());
    LCID seenByOther = 0;
    std::thread([&] { seenByOther = GetThreadLocale(); }).join();
    EXPECT_EQ(0x0409u, seenByOther);

    if (!UnderWine()) { // Wine takes 0 and sets the user's locale
        SetLastError(0);
        EXPECT_FALSE(SetThreadLocale(0));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
        EXPECT_EQ(0x0407u, GetThreadLocale());
    }
    ASSERT_TRUE(SetThreadLocale(LOCALE_USER_DEFAULT));
    EXPECT_EQ(0x0409u, GetThreadLocale());
}

TEST(ProcessIdentity, MatchesTheSystem)
{
    EXPECT_EQ(static_cast<DWORD>(getpid()), GetCurrentProcessId());
    DWORD main = GetCurrentThreadId();
    DWORD other = main;
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(main, other);
    // Long enough that the tick's granularity (about 16 ms on Windows) cannot hide it.
    DWORD before = GetTickCount();
    Sleep(100);
    EXPECT_GE(GetTickCount() - before, 80u);
}

} // namespace
