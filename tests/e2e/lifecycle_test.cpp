// Faults of the installation's lifecycle: a folder linked into itself, a records file that
// cannot be used.
#include "tool_workspace.h"

#include <fstream>
#include <system_error>

namespace e2e {
namespace {

using ::testing::HasSubstr;

class LifecycleTest : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        RegisterServers();
        fs::create_directories(Folder());
        fs::copy_file(Plugins() / (std::string("wav_decoder") + E2E_MODULE_SUFFIX), Folder() / (std::string("wav") + E2E_MODULE_SUFFIX));
    }
    fs::path Folder() const { return Workspace() / "modules"; }
};

TEST_F(LifecycleTest, TheSearchEntersAFolderLinkedIntoItselfOnce)
{
    std::error_code error;
    fs::create_directory_symlink(Folder(), Folder() / "again", error);
    if (!error) fs::create_directory_symlink(Folder(), Folder() / "and-again", error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    EXPECT_EQ(Succeed({"install", PathText(Folder()), "--recurse"}).out, "1 module: 1 installed\n");
}

TEST_F(LifecycleTest, AnUnusableRecordsFileIsNamedAndStopsTheInstallationUnlessForced)
{
    const fs::path records = fs::path(Catalogue()) += ".modules";
    fs::create_directories(records);
    const ToolRun install = Run({"install", PathText(Folder())});
    EXPECT_EQ(install.status, 1) << install;
    EXPECT_THAT(install.err, HasSubstr(PathText(records) + ": the module records file is unusable (it is a folder)")) << install;
    EXPECT_EQ(install.out, "") << install;
    const ToolRun modules = Run({"modules"});
    EXPECT_EQ(modules.status, 1) << modules;
    EXPECT_THAT(modules.err, HasSubstr(PathText(records))) << modules;
    // Forced, every module runs; only the records cannot be kept.
    const ToolRun forced = Run({"install", PathText(Folder()), "--force"});
    EXPECT_EQ(forced.out, "1 module: 1 installed\n") << forced;
    EXPECT_THAT(Lines(Succeed({"list"}).out), ::testing::Contains(Decoders + "  1 plugin"));
}

TEST_F(LifecycleTest, AnInstallationRemovesWhatAKilledOnesLeftInTheTemporaryFolder)
{
    // As a parent killed outright leaves its worker's folder: named for a process gone by now.
    const fs::path left = fs::temp_directory_path() / "zrpb-install-4194301-0";
    fs::create_directories(left);
    std::ofstream(left / "modules.txt") << "0\tnothing\n";
    Succeed({"install", PathText(Folder())});
    EXPECT_FALSE(fs::exists(left));
}

} // namespace
} // namespace e2e
