// GUID arguments: the forms accepted, the registry form printed, and the null GUID refused
// where it would address the catalogue's root instead of a plugin.
#include "tools/zrpb/command_error.h"
#include "tools/zrpb/guid_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zrpb {
namespace {

using ::testing::HasSubstr;

const char Upper[] = "{64014770-1173-44C7-BBD9-143B3B4EE552}";
const char Lower[] = "{64014770-1173-44c7-bbd9-143b3b4ee552}";

TEST(GuidText, BracedTextInEitherCaseGivesTheRegistryForm)
{
    for (const char *text : {Upper, Lower}) {
        GUID guid;
        ASSERT_EQ(ParseGuid(text, guid), S_OK) << text;
        EXPECT_EQ(guid.Data1, 0x64014770u);
        EXPECT_EQ(GuidText(guid), Upper);
    }
    EXPECT_TRUE(IsRegistryForm(Upper));
    EXPECT_FALSE(IsRegistryForm(Lower));
    EXPECT_FALSE(IsRegistryForm("Interfaces"));
}

TEST(GuidText, TextThatIsNoGuidFails)
{
    for (std::string text : {std::string("nonsense"), std::string(), std::string(Upper).substr(0, 37),
                             std::string(Upper) + "x", std::string(Upper) + std::string(1, '\0')}) {
        GUID guid;
        EXPECT_TRUE(FAILED(ParseGuid(text, guid))) << text;
    }
}

TEST(GuidText, ArgumentsThatAreNoGuidsAreBadUsage)
{
    try {
        GuidArgument("nonsense", "category");
        FAIL();
    } catch (const CommandError &error) {
        EXPECT_EQ(error.Status(), ExitUsage);
        EXPECT_THAT(error.Message(), HasSubstr("the category \"nonsense\" is not a GUID (0x"));
    }
}

TEST(GuidText, TheNullGuidIsNoPluginOrCategory)
{
    const char null[] = "{00000000-0000-0000-0000-000000000000}";
    EXPECT_NO_THROW(GuidArgument(null, "interface"));
    try {
        AddressArgument(null, "category");
        FAIL();
    } catch (const CommandError &error) {
        EXPECT_EQ(error.Status(), ExitUsage);
        EXPECT_THAT(error.Message(), HasSubstr("the null GUID is not a category"));
    }
}

} // namespace
} // namespace zrpb
