// What the tool says before it touches the catalogue: help, bad usage (exit 2) and the
// failure to reach an unregistered server (exit 1), each on the right stream.
#include "tool_workspace.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using UsageTest = ToolTest;

TEST_F(UsageTest, HelpGoesToStandardOutput)
{
    const ToolRun tool = Succeed({"--help"});
    for (const char *command : {"list", "show", "register", "remove", "install", "check", "export", "server", "typelib"})
        EXPECT_THAT(tool.out, HasSubstr("\n  " + std::string(command) + " ")) << command;
    EXPECT_THAT(tool.out, ::testing::Not(HasSubstr("install-module")));

    EXPECT_THAT(Succeed({"register", "--help"}).out, HasSubstr("--remove-property NAME"));
    EXPECT_THAT(Succeed({"help", "install"}).out, HasSubstr("--isolated"));
    // The version is the project's, as the build configured it.
    EXPECT_EQ(Succeed({"--version"}).out, "zrpb " ZRPB_VERSION "\n");
}

TEST_F(UsageTest, BadUsageExitsWithTwoAndSaysWhatIsWrong)
{
    struct Case {
        std::vector<std::string> arguments;
        const char *message;
    };
    const Case cases[] = {
        {{}, "usage: zrpb COMMAND"},
        {{"frobnicate"}, "zrpb: unknown command \"frobnicate\""},
        {{"list", "nonsense"}, "zrpb list: the category \"nonsense\" is not a GUID (0x"},
        {{"list", "--bogus"}, "zrpb list: unknown option --bogus"},
        {{"list", Decoders, "extra"}, "zrpb list: unexpected argument \"extra\""},
        {{"show", WavDecoder}, "zrpb show: missing arguments"},
        {{"show", "{FBE76C38-ACC3-4906-838A-3BE11CCC211}", Decoders}, "the plugin \"{FBE76C38-ACC3-4906-838A-3BE11CCC211}\" is not a GUID"},
        {{"remove", "{00000000-0000-0000-0000-000000000000}", Decoders}, "the null GUID is not a plugin"},
        {{"register", WavDecoder, Decoders, "--name", "EN"}, "--name \"EN\": expected NAME=VALUE"},
        {{"register", WavDecoder, Decoders, "--property", "=5"}, "--property \"=5\": expected NAME=VALUE"},
        {{"register", WavDecoder, Decoders, "--interface", "IMedia"}, "the interface \"IMedia\" is not a GUID"},
        {{"register", WavDecoder, Decoders, "--company"}, "--company needs a value (TEXT)"},
        {{"install", ".", "--isolated", "--timeout", "soon"}, "--timeout \"soon\": expected a number of seconds"},
        {{"install", ".", "--in-process", "--timeout", "5"}, "--timeout does not apply to --in-process"},
        {{"install", ".", "--in-process", "--isolated"}, "--in-process and --isolated exclude each other"},
        {{"server", "sideways"}, "zrpb server: expected register or unregister"},
        {{"typelib", "sideways"}, "zrpb typelib: expected register or unregister"},
    };
    for (const Case &c : cases) {
        const ToolRun tool = Run(c.arguments);
        EXPECT_EQ(tool.status, 2) << tool;
        EXPECT_THAT(tool.err, HasSubstr(c.message)) << tool;
        EXPECT_EQ(tool.out, "") << tool;
    }
    // Nothing was registered and nothing written.
    EXPECT_FALSE(fs::exists(Catalogue()));
}

TEST_F(UsageTest, AnUnregisteredServerIsNamedWithItsCodeAndTheCure)
{
    // Under Wine the registry outlives the test; what an earlier one registered goes first.
    Run({"server", "unregister"});
    const ToolRun tool = Run({"list"});
    EXPECT_EQ(tool.status, 1) << tool;
    EXPECT_THAT(tool.err, StartsWith("zrpb list: CoCreateInstance(ZRPBRegistration) failed: 0x80040154 Class not registered"));
    EXPECT_THAT(tool.err, HasSubstr("run \"zrpb server register\""));
    EXPECT_EQ(tool.out, "");
}

TEST_F(UsageTest, AServerRegisteredFromAFolderSinceRemovedIsNamed)
{
    RegisterServers();
    const fs::path server = Workspace() / E2E_SERVER;
    fs::rename(server, Workspace() / "moved");
    const ToolRun tool = Run({"list"});
    EXPECT_EQ(tool.status, 1) << tool;
    EXPECT_THAT(tool.err, HasSubstr("the registered server " + PathText(server) + " does not exist"));
}

} // namespace
} // namespace e2e
