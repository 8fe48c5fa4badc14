// zrpb import: what export wrote comes back byte for byte, and bad input is refused with
// where it stands and writes nothing.
#include "tool_workspace.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace e2e {
namespace {

using ::testing::HasSubstr;

using ImportTest = ToolTest;

// Each round trip first deletes the catalogue or adds to it, so a matching export can only come
// from what import wrote.
TEST_F(ImportTest, ExportImportIntoAnEmptyCatalogueAndExportAgainGiveTheSameBytes)
{
    InstallExamples();
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the c
    // of codeur would join \xA9. The French name and the property give the export a non-ASCII text
    // and a property to carry.
    Succeed({"register", WavDecoder, Decoders, "--name", "fr=D\xC3\xA9" "codeur WAV", "--property", "Quality=high"});
    const std::string exported = Succeed({"export"}).out;
    // The temporary stream closes at the end of the statement, so the file is complete before
    // import reads it. Binary mode keeps line ends as exported.
    std::ofstream(Workspace() / "catalogue.json", std::ios::binary) << exported;

    fs::remove(Catalogue());
    EXPECT_EQ(Succeed({"import", PathText(Workspace() / "catalogue.json")}).out, "imported 3 plugins\n");
    EXPECT_EQ(Succeed({"export"}).out, exported);

    // --replace leaves exactly the file's plugins.
    Succeed({"register", "{0B6C1C42-7F63-4C59-9C43-2E0F1D8A3B11}", Decoders, "--company", "Other"});
    // The catalogue holds four plugins here: the three from the file stay and the one just
    // registered is the one removed.
    EXPECT_EQ(Succeed({"import", PathText(Workspace() / "catalogue.json"), "--replace"}).out,
              "imported 3 plugins, removed 1\n");
    EXPECT_EQ(Succeed({"export"}).out, exported);

    // A category whose last plugin went is exported as "plugins": [] and comes back.
    Succeed({"register", "{0B6C1C42-7F63-4C59-9C43-2E0F1D8A3B11}", "{4A0C3E55-1B2D-4E6F-8A9B-0C1D2E3F4A5B}"});
    Succeed({"remove", "{0B6C1C42-7F63-4C59-9C43-2E0F1D8A3B11}", "{4A0C3E55-1B2D-4E6F-8A9B-0C1D2E3F4A5B}"});
    const std::string withEmpty = Succeed({"export"}).out;
    // Without an empty category in the export, the comparison at the end would prove nothing about
    // it.
    ASSERT_THAT(withEmpty, HasSubstr("\"plugins\": []"));
    std::ofstream(Workspace() / "empty.json", std::ios::binary) << withEmpty;
    fs::remove(Catalogue());
    Succeed({"import", PathText(Workspace() / "empty.json")});
    // The categories are listed in their sort order, which ties for these: compared as lines.
    const auto lines = [](const std::string &text) {
        // Sorting forgives a line that moved but not one lost, added or altered; repeated lines
        // stay in the list, so their number counts too.
        std::vector<std::string> split;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);) split.push_back(line);
        std::sort(split.begin(), split.end());
        return split;
    };
    EXPECT_EQ(lines(Succeed({"export"}).out), lines(withEmpty));
}

TEST_F(ImportTest, BadInputIsReportedWithItsLineAndColumnAndWritesNothing)
{
    InstallExamples();
    const std::string before = Succeed({"export"}).out;
    // A complete entry with one-letter texts, so that a case can swap a single value and leave the
    // rest as it is.
    const std::string plugin = "{\"plugin\": \"" + WavDecoder + "\", \"category\": \"" + Decoders +
                               "\", \"company\": \"c\", \"product\": \"p\", \"copyright\": \"r\", \"version\": \"1\", "
                               "\"visibleNames\": {}, \"descriptions\": {}, \"properties\": {}, \"interfaces\": []}";
    const auto document = [&](const std::string &plugins) {
        return "{\"categories\": [\n  {\"category\": \"" + Decoders + "\", \"plugins\": [" + plugins + "]}]}";
    };
    // Works on its own copy and changes the first match only. The searched text must occur, since
    // replace throws std::out_of_range when find returns npos.
    const auto Replaced = [](std::string text, const std::string &from, const std::string &to) {
        return text.replace(text.find(from), from.size(), to);
    };
    std::string wrongType = plugin;
    // The 3 is the length of "c" with its quotes, so the company becomes the bare number 7.
    wrongType.replace(wrongType.find("\"c\""), 3, "7");
    std::string badGuid = plugin;
    badGuid.replace(badGuid.find(WavDecoder), WavDecoder.size(), "{not-a-guid}");
    struct Case {
        const char *what;
        std::string text;
        // What must follow the file's path directly: line and, where the case fixes it, column,
        // both counted from 1.
        std::string where;
        std::string message;
    };
    const Case cases[] = {
        {"not JSON", "{\"categories\": [\n  {,]}", ":2:4: ", "not JSON: expected a member name in quotes"},
        {"cut off", "{\"categories\": [", ":1:17: ", "not JSON: the text ends where a value should be"},
        {"a field of the wrong type", document(wrongType), ":2:", "\"company\" must be a string, not a number"},
        {"a GUID that does not parse", document(badGuid), ":2:", "\"plugin\": \"{not-a-guid}\" is not a GUID"},
        {"a duplicate plugin", document(plugin + ", " + plugin), ":2:", "is in category " + Decoders + " twice"},
        {"no categories", "{}", ":1:1: ", "the document has no \"categories\""},
        // Text that is not UTF-8, or a surrogate alone, is refused where it stands, not turned into U+FFFD.
        {"a Latin-1 byte", document(Replaced(plugin, "\"p\"", "\"ab\xE9\"")), ":2:", "not UTF-8"},
        {"an overlong form", "{\"categories\": [],\n \"x\": \"\xC0\xAF\"}", ":2:8: ", "not UTF-8"},
        {"an encoded surrogate", "{\"categories\": [],\n \"x\": \"ab\xED\xA0\x80\"}", ":2:10: ", "not UTF-8"},
        {"a stray continuation byte", "{\"categories\": [],\n \"\x80\": 1}", ":2:3: ", "not UTF-8"},
        {"a byte above F4", "{\"categories\": [],\n \"x\": \"\xF5\x80\x80\x80\"}", ":2:8: ", "not UTF-8"},
        {"half a surrogate pair", document(Replaced(plugin, "\"r\"", "\"a\\uD800b\"")), ":2:", "\"copyright\" holds U+D800"},
        // Checked by the setters' rule before anything is written.
        {"a text XML cannot hold", document(Replaced(plugin, "\"p\"", "\"a\\u0001\"")), ":2:", "\"product\" holds U+0001"},
        {"a key XML cannot hold", document(Replaced(plugin, "\"visibleNames\": {}", "\"visibleNames\": {\"\\uFFFF\": \"x\"}")), ":2:",
         "the key of each entry of \"visibleNames\" holds U+FFFF"},
        {"a member given twice", "{\"categories\": [],\n  \"categories\": []}", ":2:3: ", "\"categories\" is given twice"},
    };
    for (const Case &c : cases) {
        const fs::path file = Workspace() / "bad.json";
        // The same file serves every case, so it is truncated, and closed before the tool starts.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        const ToolRun tool = Run({"import", PathText(file)});
        // EXPECT rather than ASSERT lets the remaining cases run after a failure; the case's name
        // tells them apart.
        EXPECT_EQ(tool.status, 1) << c.what << tool;
        EXPECT_THAT(tool.err, HasSubstr("zrpb import: " + PathText(file) + c.where)) << c.what << tool;
        EXPECT_THAT(tool.err, HasSubstr(c.message)) << c.what << tool;
        EXPECT_EQ(tool.out, "") << c.what;
    }
    // One comparison at the end covers the whole table, as no case may have changed the catalogue.
    EXPECT_EQ(Succeed({"export"}).out, before);
}

} // namespace
} // namespace e2e
