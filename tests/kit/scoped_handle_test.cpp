// kit::ScopedHandle over a traits type that records what it closes: each handle is given
// back exactly once, whichever way the holder lets go of it.
#include "kit/scoped_handle.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

std::vector<int> g_closed;

// Handles are ints; -1 is none, and 0 is "no handle" too, as null is for many kinds.
struct CountingTraits {
    using Value = int;
    static Value Invalid() noexcept { return -1; }
    static bool IsValid(Value v) noexcept { return v > 0; }
    static void Close(Value v) noexcept { g_closed.push_back(v); }
};
using Holder = kit::ScopedHandle<CountingTraits>;

class ScopedHandleTest : public ::testing::Test {
protected:
    void SetUp() override { g_closed.clear(); }
};

TEST_F(ScopedHandleTest, ClosesAValidHandleOnceAndNeverAnInvalidOne)
{
    {
        const Holder held(7);
        const Holder none;
        const Holder zero(0);
        EXPECT_TRUE(held);
        EXPECT_FALSE(none);
        EXPECT_FALSE(zero.IsValid());
        EXPECT_EQ(none.Get(), -1);
    }
    EXPECT_EQ(g_closed, std::vector<int>{7});
}

TEST_F(ScopedHandleTest, ResetAndTheOutParameterCloseWhatWasHeldBefore)
{
    Holder held(1);
    held.Reset(2);
    EXPECT_EQ(g_closed, std::vector<int>{1});
    int *out = &held;
    EXPECT_EQ(g_closed, (std::vector<int>{1, 2}));
    EXPECT_EQ(*out, -1);
    *out = 3;
    EXPECT_EQ(held.Get(), 3);
    held.Reset();
    EXPECT_EQ(g_closed, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(held);
}

TEST_F(ScopedHandleTest, MovingAndReleasingHandOwnershipOnWithoutClosing)
{
    Holder first(4);
    Holder second(std::move(first));
    EXPECT_FALSE(first);
    Holder third(5);
    third = std::move(second);
    EXPECT_EQ(g_closed, std::vector<int>{5});
    // Through a reference, which clang's -Wself-move does not flag.
    Holder &alias = third;
    third = std::move(alias);
    EXPECT_EQ(third.Get(), 4) << "self-assignment keeps the handle";
    EXPECT_EQ(third.Release(), 4);
    EXPECT_FALSE(third);
    EXPECT_EQ(g_closed, std::vector<int>{5}) << "a released handle is the caller's";
}

} // namespace
