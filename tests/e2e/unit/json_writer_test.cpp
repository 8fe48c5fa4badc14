// JSON text from the interfaces' UTF-16: escapes, UTF-8 for everything else, and a layout
// that an independent parser reads back; and the import's reader of it, which gives back every
// text unit for unit, keeps where values began and says where a text went wrong.
#include "tools/zrpb/json_reader.h"
#include "tools/zrpb/json_writer.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <gtest/gtest.h>

#include <sstream>

namespace zrpb {
namespace {

kit::WString Units(std::initializer_list<unsigned> units)
{
    kit::WString text;
    for (unsigned unit : units) text += static_cast<WCHAR>(unit);
    return text;
}

TEST(JsonQuote, EscapesWhatJsonRequiresAndPassesTheRestAsUtf8)
{
    struct Case {
        kit::WString text;
        std::string quoted;
    };
    const Case cases[] = {
        {Units({'a', '"', 'b', '\\', 'c'}), R"("a\"b\\c")"},
        {Units({'\n', '\t', '\r', '\b', '\f'}), R"("\n\t\r\b\f")"},
        {Units({0x01, 0x1F, 0x7F}), "\"\\u0001\\u001F\x7F\""},
        {Units({'/', '<', '&'}), R"("/<&")"},
        {Units({0xE4, 0x20AC}), "\"\xC3\xA4\xE2\x82\xAC\""},         // ä €
        {Units({0xD834, 0xDD1E}), "\"\xF0\x9D\x84\x9E\""},             // U+1D11E as a pair
        {Units({0xD834, 'x', 0xDD1E}), "\"\\uD834x\\uDD1E\""},         // unpaired halves
        {Units({}), "\"\""},
    };
    for (const Case &c : cases) EXPECT_EQ(JsonQuote(c.text), c.quoted);
}

TEST(JsonWriter, NestsWithIndentationAndCommas)
{
    JsonWriter json;
    json.BeginObject();
    json.Key("a");
    json.Number(-5);
    json.Key("empty");
    json.BeginObject();
    json.EndObject();
    json.Key("list");
    json.BeginArray();
    json.String(std::string_view("x"));
    json.BeginArray();
    json.EndArray();
    json.EndArray();
    json.EndObject();
    EXPECT_EQ(json.Text(), "{\n  \"a\": -5,\n  \"empty\": {},\n  \"list\": [\n    \"x\",\n    []\n  ]\n}\n");
}

TEST(JsonWriter, AParserReadsBackKeysAndTextsUnchanged)
{
    const kit::WString awkward = Units({'q', '"', '\\', '\n', 0x01, 0xFC, 0xD834, 0xDD1E});
    JsonWriter json;
    json.BeginObject();
    json.Key(awkward);
    json.String(awkward);
    json.EndObject();

    boost::property_tree::ptree tree;
    std::istringstream input(json.Text());
    ASSERT_NO_THROW(boost::property_tree::read_json(input, tree)) << json.Text();
    const std::string utf8 = "q\"\\\n\x01\xC3\xBC\xF0\x9D\x84\x9E";
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree.begin()->first, utf8);
    EXPECT_EQ(tree.begin()->second.data(), utf8);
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
