// JSON text from the interfaces' UTF-16: escapes, UTF-8 for everything else, and a layout
// that an independent parser reads back.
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

} // namespace
} // namespace zrpb
