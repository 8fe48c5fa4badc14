// The validator of "zrpb check" on catalogue files: one as the module writes it, one with a
// flaw of each kind on a known line, one that is not well-formed XML.
#include "tools/zrpb/catalogue_check.h"

#include "kit/text_conversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace zrpb {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

CheckResult Check(const char *name)
{
    return CheckCatalogueFile(kit::FromUtf8(std::string(TOOL_TEST_DATA) + "/" + name));
}

std::vector<Finding> SortedFindings(const char *name)
{
    CheckResult result = Check(name);
    EXPECT_TRUE(result.exists && result.readError == 0) << name;
    std::stable_sort(result.findings.begin(), result.findings.end(),
                     [](const Finding &a, const Finding &b) { return a.row < b.row; });
    return result.findings;
}

TEST(CatalogueCheck, AFileAsTheModuleWritesItHasNoFindings)
{
    const CheckResult result = Check("valid.cfg");
    EXPECT_TRUE(result.exists);
    EXPECT_EQ(result.readError, 0);
    EXPECT_THAT(result.findings, IsEmpty());
}

TEST(CatalogueCheck, AMissingFileIsNoErrorButOneThatCannotBeReadIs)
{
    const CheckResult missing = Check("no-such-file.cfg");
    EXPECT_FALSE(missing.exists);
    EXPECT_EQ(missing.readError, 0);
    // A folder where the file should be: there, but not readable as a file.
    const CheckResult folder = CheckCatalogueFile(kit::FromUtf8(TOOL_TEST_DATA));
    EXPECT_TRUE(folder.exists);
    EXPECT_NE(folder.readError, 0);
    EXPECT_THAT(folder.findings, IsEmpty());
}

TEST(CatalogueCheck, EachFlawIsFoundOnItsLine)
{
    struct Expected {
        int row;
        const char *text;
    };
    const Expected expected[] = {
        {1, "the catalogue's root has a Content attribute"},
        {3, "value \"Stray\" in the catalogue's root is not part of the catalogue's layout"},
        {6, "category key \"{e25f4f17-bce0-4940-9921-c9fa6d458ed7}\" is not a GUID in the registry form"},
        {7, "category key \"Decoders\" is not a GUID"},
        {8, "a <Key> without Id"},
        {15, "duplicate value \"Company\" (first on line 14): lookups find only the first"},
        {16, "value \"Colour\" in a plugin key is not part of a description"},
        {22, "duplicate value \"sortorder\" (first on line 21, names compared ignoring case)"},
        {22, "SortOrder \"12abc\" is not a 32-bit decimal number: it sorts as 12"},
        {26, "sub key \"Deeper\" below a table key"},
        {32, "interface \"{9bd86335-6ded-41a9-94d3-817117eeed88}\" is listed twice"},
        {33, "interface \"IMediaThing\" is not a GUID"},
        {36, "sub key \"Settings\" is not part of a plugin description"},
        {37, "<Note> inside <Keys> is not part of the catalogue's layout"},
        {40, "duplicate key \"{F86AB3A4-5D2B-44EA-9C6D-51E82C37683F}\" (first on line 12)"},
        {42, "a second <Keys> in one key"},
        {46, "a second top-level element <Second>"},
    };
    const std::vector<Finding> findings = SortedFindings("flawed.cfg");
    ASSERT_EQ(findings.size(), std::size(expected));
    for (size_t i = 0; i < findings.size(); ++i) {
        EXPECT_EQ(findings[i].row, expected[i].row) << findings[i].message;
        EXPECT_THAT(findings[i].message, HasSubstr(expected[i].text));
        EXPECT_GT(findings[i].column, 0);
    }
}

TEST(CatalogueCheck, SortOrdersAreReadAsTheCatalogueReadsThem)
{
    const std::vector<Finding> findings = SortedFindings("sort_orders.cfg");
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_THAT(findings[0].message, HasSubstr("SortOrder \"99999999999\" is not a 32-bit decimal number: it sorts as 2147483647"));
    EXPECT_THAT(findings[1].message, HasSubstr("SortOrder \"\" is not a 32-bit decimal number: it sorts as 0"));
}

TEST(CatalogueCheck, MalformedXmlIsFoundWhereTheParserStopped)
{
    const std::vector<Finding> findings = SortedFindings("malformed.cfg");
    ASSERT_FALSE(findings.empty());
    EXPECT_THAT(findings[0].message, HasSubstr("not well-formed XML"));
    EXPECT_THAT(findings[0].message, HasSubstr("drops the rest"));
    EXPECT_GT(findings[0].row, 0);
}

// Texts that older versions stored and that strict XML readers refuse the file for: each one is
// found where it is, by its character.
TEST(CatalogueCheck, CharactersXmlCannotHoldAreFoundInNamesAndTexts)
{
    const std::string catalogue = "<XMLRegistry>\n"
                                  "    <Keys>\n"
                                  "        <Key Id=\"{F86AB3A4-5D2B-44EA-9C6D-51E82C37683F}\">\n"
                                  "            <Keys>\n"
                                  "                <Key Id=\"{9BD86335-6DED-41A9-94D3-817117EEED88}\">\n"
                                  "                    <Values>\n"
                                  "                        <Value Id=\"Company\" Content=\"a&#x01;b\" />\n"
                                  "                        <Value Id=\"Product\" Content=\"tab&#x09;is fine\" />\n"
                                  "                        <Value Id=\"&#x1F;\" Content=\"\" />\n"
                                  "                    </Values>\n"
                                  "                </Key>\n"
                                  "            </Keys>\n"
                                  "        </Key>\n"
                                  "    </Keys>\n"
                                  "</XMLRegistry>\n";
    std::vector<Finding> findings;
    for (const Finding &finding : CheckCatalogueBytes(catalogue))
        if (finding.message.find("XML 1.0") != std::string::npos) findings.push_back(finding);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].row, 7);
    EXPECT_THAT(findings[0].message, HasSubstr("the text of \"Company\" \"a\"... holds U+0001"));
    EXPECT_EQ(findings[1].row, 9);
    EXPECT_THAT(findings[1].message, HasSubstr("the value name \"\"... holds U+001F"));
    EXPECT_GT(findings[1].column, 0);
}

// Files that would take the XML library past the end of the text, or through its stack, are
// reported as malformed instead.
TEST(CatalogueCheck, HostileBytesAreReportedNotFollowed)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    const std::string cases[] = {
        std::string("\xEF\xBB\xBF<X>\xF1"), // UTF-8 that ends inside a character
        "<XMLRegistry>" + deep,              // nesting far beyond any catalogue
        std::string("<XMLRegistry/>\0<Keys/>", 22),
    };
    for (const std::string &bytes : cases) {
        const std::vector<Finding> findings = CheckCatalogueBytes(bytes);
        ASSERT_FALSE(findings.empty()) << bytes.substr(0, 20);
        EXPECT_THAT(findings[0].message, HasSubstr("not well-formed XML"));
    }
}

} // namespace
} // namespace zrpb
