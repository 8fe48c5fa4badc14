#include <windows.h>

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

namespace {

TEST(LastError, BelongsToTheThread)
{
    SetLastError(ERROR_ACCESS_DENIED);
    DWORD seenByOther = 1;
    std::thread([&] {
        seenByOther = GetLastError();
        SetLastError(ERROR_FILE_NOT_FOUND);
    }).join();
    EXPECT_EQ(0u, seenByOther);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
}

TEST(ErrorMode, ProcessWideAndReturnsThePrevious)
{
    UINT original = SetErrorMode(0x8007);
    EXPECT_EQ(0x8007u, GetErrorMode());
    UINT seenByOther = 0;
    std::thread([&] { seenByOther = GetErrorMode(); }).join();
    EXPECT_EQ(0x8007u, seenByOther);
    EXPECT_EQ(0x8007u, SetErrorMode(original));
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

    SetLastError(0);
    EXPECT_FALSE(SetThreadLocale(0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_EQ(0x0407u, GetThreadLocale());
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
    DWORD before = GetTickCount();
    Sleep(20);
    EXPECT_GE(GetTickCount() - before, 15u);
}

} // namespace
