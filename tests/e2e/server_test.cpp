// Self-registration and type-library registration through the tool, which set a machine up
// the same way on both builds.
#include "tool_workspace.h"

namespace e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using ServerTest = ToolTest;

TEST_F(ServerTest, RegisteringMakesTheCopiedServerTheOneActivated)
{
    const ToolRun tool = Succeed({"server", "register"});
    EXPECT_THAT(Lines(tool.out), ElementsAre("registered " + PathText(Workspace() / E2E_SERVER),
                                             "registered " + PathText(Workspace() / E2E_COLLECTIONS)));
    Succeed({"register", WavDecoder, Decoders, "--company", "Here"});
    // The catalogue is the one beside the copied server.
    EXPECT_TRUE(fs::exists(Catalogue()));
}

TEST_F(ServerTest, UnregisteringLeavesNoServerToActivate)
{
    RegisterServers();
    const ToolRun tool = Succeed({"server", "unregister"});
    EXPECT_THAT(Lines(tool.out), ElementsAre("unregistered " + PathText(Workspace() / E2E_COLLECTIONS),
                                             "unregistered " + PathText(Workspace() / E2E_SERVER)));
    const ToolRun list = Run({"list"});
    EXPECT_EQ(list.status, 1) << list;
    EXPECT_THAT(list.err, HasSubstr("0x80040154"));
}

TEST_F(ServerTest, AModuleThatIsNoServerIsReported)
{
    const fs::path plugin = Plugins() / (std::string("wav_decoder") + E2E_MODULE_SUFFIX);
    const ToolRun tool = Run({"server", "register", PathText(plugin)});
    EXPECT_EQ(tool.status, 1) << tool;
    EXPECT_EQ(tool.err, "zrpb server: " + PathText(plugin) + " exports no DllRegisterServer\n");

    const ToolRun missing = Run({"server", "register", PathText(Workspace() / "absent.so")});
    EXPECT_EQ(missing.status, 1) << missing;
    EXPECT_THAT(missing.err, HasSubstr("cannot load"));
}

TEST_F(ServerTest, TypeLibraryRegistrationSucceedsOnEitherPlatform)
{
    // win32 registers the libraries beside the tool; posix has none and says so.
    for (const char *tlb : {"ZRPluginBase.tlb", "ZRCollections.tlb"}) {
        const fs::path source = ProgramFolder() / tlb;
        if (fs::exists(source)) fs::copy_file(source, Workspace() / tlb);
    }
    const ToolRun tool = Run({"typelib", "register"});
    EXPECT_EQ(tool.status, 0) << tool;
    EXPECT_NE(tool.out + tool.err, "");
    EXPECT_EQ(Run({"typelib", "unregister"}).status, 0);
}

} // namespace
} // namespace e2e
