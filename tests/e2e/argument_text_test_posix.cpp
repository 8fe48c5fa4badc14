// The tool's arguments are UTF-8 or refused: the bytes a posix shell hands over unchecked are
// never turned into U+FFFD and written. (On Windows the command line is UTF-16, and an
// unpaired surrogate in it meets the same check.)
#include "tool_workspace.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;

using ArgumentTextTest = ToolTest;

TEST_F(ArgumentTextTest, AnArgumentThatIsNotUtf8IsRefusedAndNamed)
{
    const struct {
        std::string text;
        const char *shown;
    } cases[] = {
        {"a\xE9" "b", "(\"a\\xE9b\") is not UTF-8 at its byte 2"},
        {"\xC0\xAF", "(\"\\xC0\\xAF\") is not UTF-8 at its byte 1"},
        {"ok\xED\xA0\x80", "(\"ok\\xED\\xA0\\x80\") is not UTF-8 at its byte 3"},
    };
    for (const auto &c : cases) {
        const ToolRun tool = Run({"register", WavDecoder, Decoders, "--company", c.text});
        EXPECT_EQ(tool.status, 2) << tool;
        EXPECT_THAT(tool.err, HasSubstr("zrpb: argument 5 " + std::string(c.shown))) << tool;
    }
    EXPECT_FALSE(fs::exists(Catalogue())) << "nothing was written";
}

} // namespace
} // namespace e2e
