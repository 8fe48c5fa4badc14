// Events by name, as the writer lock's waiters are woken: written against the Windows API
// only, so that the win32 build checks them against the real platform.
#include <windows.h>

#include "kit/handles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

namespace {

// A name no other run uses.
std::u16string UniqueName()
{
    std::random_device random;
    const std::string text = "Local\\wincompat-test-" + std::to_string(random()) + "-" + std::to_string(random());
    return std::u16string(text.begin(), text.end());
}

const WCHAR *W(const std::u16string &text) { return reinterpret_cast<const WCHAR *>(text.c_str()); }

TEST(NamedEvent, OneObjectForEveryHandleOfTheName)
{
    const std::u16string name = UniqueName();
    SetLastError(0);
    EXPECT_EQ(nullptr, OpenEventW(EVENT_MODIFY_STATE, FALSE, W(name)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());

    const kit::KernelHandle waiter(CreateEventW(nullptr, FALSE, FALSE, W(name)));
    ASSERT_TRUE(waiter.IsValid());
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
    {
        const kit::KernelHandle again(CreateEventW(nullptr, TRUE, TRUE, W(name)));
        EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
        EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(waiter.Get(), 0)) << "an existing event keeps its state";
    }

    // Auto-reset: one wait takes the signal.
    const kit::KernelHandle setter(OpenEventW(EVENT_MODIFY_STATE, FALSE, W(name)));
    ASSERT_TRUE(setter.IsValid());
    ASSERT_TRUE(SetEvent(setter.Get()));
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(waiter.Get(), 0));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(waiter.Get(), 0));
    ASSERT_TRUE(SetEvent(setter.Get()));
    ASSERT_TRUE(ResetEvent(setter.Get()));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(waiter.Get(), 0));
}

TEST(NamedEvent, AWaitEndsWhenSetOrAtItsTime)
{
    const std::u16string name = UniqueName();
    const kit::KernelHandle waiter(CreateEventW(nullptr, FALSE, FALSE, W(name)));
    ASSERT_TRUE(waiter.IsValid());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(waiter.Get(), 50));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));

    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const kit::KernelHandle other(OpenEventW(EVENT_MODIFY_STATE, FALSE, W(name)));
        SetEvent(other.Get());
    });
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(waiter.Get(), 60000));
    setter.join();
}

TEST(NamedEvent, GoesWithItsLastHandle)
{
    const std::u16string name = UniqueName();
    {
        const kit::KernelHandle first(CreateEventW(nullptr, TRUE, TRUE, W(name)));
        ASSERT_TRUE(first.IsValid());
    }
    SetLastError(0);
    EXPECT_EQ(nullptr, OpenEventW(EVENT_MODIFY_STATE, FALSE, W(name)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    const kit::KernelHandle second(CreateEventW(nullptr, FALSE, FALSE, W(name)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(second.Get(), 0)) << "a new event, not the old one";
}

TEST(NamedEvent, AnUnnamedOneIsItsHandlesOwn)
{
    const kit::KernelHandle manual(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(manual.IsValid());
    ASSERT_TRUE(SetEvent(manual.Get()));
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(manual.Get(), 0));
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(manual.Get(), 0)) << "manual reset stays set";
}

} // namespace
