// The import's JSON reader: every text the writer can write comes back unit for unit, values
// keep where they began, and a refusal says where the text went wrong.
#include "tools/zrpb/json_reader.h"
#include "tools/zrpb/json_writer.h"

#include <gtest/gtest.h>

namespace zrpb {
namespace {

kit::WString Units(std::initializer_list<unsigned> units)
{
    kit::WString text;
    for (unsigned unit : units) text += static_cast<WCHAR>(unit);
    return text;
}

TEST(JsonReader, ReadsBackEveryTextTheWriterWrites)
{
    const kit::WString texts[] = {
        Units({'a', '"', 'b', '\\', 'c', '/'}),
        Units({'\n', '\t', '\r', '\b', '\f', 0x01, 0x1F}),
        Units({0xE4, 0x2603, 0xD83C, 0xDFB5}), // a, a snowman, a note outside the BMP
        Units({'x', 0xD800, 'y', 0xDC00}),      // surrogates without their partners
        Units({}),
    };
    JsonWriter writer;
    writer.BeginArray();
    for (const kit::WString &text : texts) writer.String(text);
    writer.EndArray();
    JsonValue value;
    JsonError error;
    ASSERT_TRUE(ParseJson(writer.Text(), value, error)) << error.message;
    ASSERT_EQ(value.items.size(), std::size(texts));
    for (size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(value.items[i].text, texts[i]) << i;
}

TEST(JsonReader, KeepsKindsMembersInOrderAndWhereEachValueBegan)
{
    JsonValue value;
    JsonError error;
    ASSERT_TRUE(ParseJson("{\"b\": 1,\n  \"a\": [true, null, -2.5e1]}", value, error));
    ASSERT_EQ(value.members.size(), 2u);
    EXPECT_EQ(value.members[0].first, Units({'b'}));
    const JsonValue *list = value.Member("a");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->line, 2);
    EXPECT_EQ(list->column, 8);
    ASSERT_EQ(list->items.size(), 3u);
    EXPECT_EQ(list->items[0].kind, JsonValue::Kind::Boolean);
    EXPECT_EQ(list->items[1].kind, JsonValue::Kind::Null);
    EXPECT_EQ(list->items[2].number, -25);
    EXPECT_EQ(value.Member("c"), nullptr);
}

TEST(JsonReader, RefusesWhatIsNotOneJsonValueAndSaysWhere)
{
    struct Case {
        const char *text;
        int line;
        int column;
    };
    const Case cases[] = {
        {"", 1, 1},
        {"{\"a\": 1,}", 1, 9},
        {"[1 2]", 1, 4},
        {"\"open", 1, 6},
        {"{\"a\": tru}", 1, 7},
        {"[1]\n x", 2, 2},
        {"[\"\\q\"]", 1, 5},
        {"[\"a\nb\"]", 1, 4},
        {"[1.]", 1, 4},
        {"[-012]", 1, 4},
        {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]", 1, 66},
    };
    for (const Case &c : cases) {
        JsonValue value;
        JsonError error;
        EXPECT_FALSE(ParseJson(c.text, value, error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text << ": " << error.message;
        EXPECT_EQ(error.column, c.column) << c.text << ": " << error.message;
        EXPECT_FALSE(error.message.empty()) << c.text;
    }
}

} // namespace
} // namespace zrpb
