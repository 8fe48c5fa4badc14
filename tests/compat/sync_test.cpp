#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(CriticalSection, OwnerMayEnterAgain)
{
    CRITICAL_SECTION section;
    ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&section, 0));
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    EXPECT_EQ(3, section.RecursionCount);

    // Another thread gets in only after every entry has been left.
    auto othersCanEnter = [&section] {
        bool entered = false;
        std::thread([&] {
            entered = TryEnterCriticalSection(&section);
            if (entered) LeaveCriticalSection(&section);
        }).join();
        return entered;
    };
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    EXPECT_FALSE(othersCanEnter());
    LeaveCriticalSection(&section);
    EXPECT_TRUE(othersCanEnter());
    DeleteCriticalSection(&section);
}

TEST(CriticalSection, ExcludesOtherThreads)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    long counter = 0;  // deliberately not atomic: the section is what protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                EnterCriticalSection(&section);
                ++counter;
                LeaveCriticalSection(&section);
            }
        });
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(80000, counter);
    DeleteCriticalSection(&section);
}

TEST(Interlocked, ResultsAndAtomicity)
{
    LONG value = 5;
    EXPECT_EQ(6, InterlockedIncrement(&value));
    EXPECT_EQ(5, InterlockedDecrement(&value));
    EXPECT_EQ(5, InterlockedExchangeAdd(&value, 10)) << "returns the value before";
    EXPECT_EQ(15, InterlockedExchange(&value, 1));
    EXPECT_EQ(1, InterlockedCompareExchange(&value, 7, 2)) << "no exchange: comparand differs";
    EXPECT_EQ(1, value);
    EXPECT_EQ(1, InterlockedCompareExchange(&value, 7, 1));
    EXPECT_EQ(7, value);

    int a = 0, b = 0;
    PVOID slot = nullptr;
    EXPECT_EQ(nullptr, InterlockedCompareExchangePointer(&slot, &a, nullptr));
    EXPECT_EQ(&a, InterlockedCompareExchangePointer(&slot, &b, nullptr)) << "the first publisher wins";
    EXPECT_EQ(&a, InterlockedExchangePointer(&slot, &b));
    EXPECT_EQ(&b, slot);

    LONG shared = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50000; ++i) InterlockedIncrement(&shared);
        });
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(200000, shared);
}

} // namespace
