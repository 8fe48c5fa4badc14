// A record's texts: views of a decoded category's block, or texts of their own; copies own
// theirs, so a writable copy of a decoded record outlives the block.
#include "registration/record_text.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

kit::WString Units(const RecordText &text) { return kit::WString(text.Get(), text.Length()); }

TEST(RecordText, ACopyOfAViewOwnsItsTextAndKeepsNullApartFromEmpty)
{
    auto block = std::make_unique<OLECHAR[]>(8);
    const kit::WString source = OLESTR("a\u00e9c");
    std::copy(source.begin(), source.end(), block.get());
    block[3] = 0;
    block[4] = 0; // an empty text after it

    RecordText viewed, empty, null;
    viewed.View(block.get(), 3);
    empty.View(block.get() + 4, 0);
    RecordText copies[] = {viewed, empty, null};
    RecordText assigned;
    assigned = viewed;
    block.reset();

    EXPECT_EQ(Units(copies[0]), source);
    EXPECT_EQ(Units(assigned), source);
    EXPECT_EQ(copies[0].Get()[3], 0) << "NUL-terminated";
    EXPECT_FALSE(copies[1].IsNull());
    EXPECT_EQ(copies[1].Length(), 0u);
    EXPECT_TRUE(copies[2].IsNull());
    EXPECT_EQ(copies[2].CopyOut(), nullptr);

    kit::BString out = kit::BString::Attach(copies[0].CopyOut());
    EXPECT_NE(out.Get(), copies[0].Get());
    EXPECT_EQ(out.Text(), source);
}

TEST(RecordText, AnOwnTextFollowsItsStringThroughMovesAndResets)
{
    RecordText text;
    text = kit::BString(OLESTR("own"));
    RecordText moved(std::move(text));
    EXPECT_EQ(Units(moved), kit::WString(OLESTR("own")));
    EXPECT_TRUE(text.IsNull());
    moved.Reset();
    EXPECT_TRUE(moved.IsNull());
    EXPECT_EQ(moved.Length(), 0u);
}

} // namespace
