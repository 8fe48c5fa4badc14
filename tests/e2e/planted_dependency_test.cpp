// A module's dependencies come from its own folder (and the tool's and the system's), never
// from the working folder or PATH: a copy of a dependency planted there under its name is not
// what the module gets. On posix the dynamic loader never looks in the working folder, and
// the module finds its dependency through its RUNPATH of $ORIGIN.
#include "tool_workspace.h"

#include <cstdlib>

namespace e2e {
namespace {

using ::testing::HasSubstr;

class PlantedDependencyTest : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        RegisterServers();
        fs::create_directories(Modules());
        for (const fs::path &plant : {Workspace() / "working", Workspace() / "on-path"}) {
            fs::create_directories(plant);
            fs::copy_file(Planted(), plant / Dependency().filename());
        }
        fs::copy_file(TestModule("e2e_dependent"), Modules() / TestModule("e2e_dependent").filename());
        m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    void TearDown() override
    {
        SetPath(m_path);
        ToolTest::TearDown();
    }

    fs::path Modules() const { return Workspace() / "modules"; }
    fs::path Dependency() const { return TestModule("e2e_dependency"); }
    fs::path Planted() const { return Dependency().parent_path() / "planted" / Dependency().filename(); }

    // The tool run from the folder of a planted copy, with the other planted copy's folder
    // first on PATH.
    ToolRun InstallFromPlantedFolder(std::vector<std::string> options = {}) const
    {
        SetPath(PathText(Workspace() / "on-path") + (fs::path::preferred_separator == '/' ? ":" : ";") + m_path);
        const fs::path before = fs::current_path();
        fs::current_path(Workspace() / "working");
        options.insert(options.begin(), {"install", PathText(Modules())});
        ToolRun run = Run(options);
        fs::current_path(before);
        return run;
    }

private:
    // putenv keeps the string it is given.
    static void SetPath(const std::string &value)
    {
        static std::string setting;
        static std::string previous;
        previous = std::move(setting);
        setting = "PATH=" + value;
        putenv(setting.data());
    }

    std::string m_path;
};

TEST_F(PlantedDependencyTest, ADependencyOnlyInTheWorkingFolderOrOnPathDoesNotLoad)
{
    const ToolRun run = InstallFromPlantedFolder();
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_THAT(run.err, HasSubstr("e2e_dependent" E2E_MODULE_SUFFIX ": cannot be loaded: ")) << run;
    EXPECT_THAT(run.out, HasSubstr("1 module: 0 installed, 1 not loadable\n")) << run;
}

TEST_F(PlantedDependencyTest, TheDependencyBesideTheModuleIsTheOneItGets)
{
    fs::copy_file(Dependency(), Modules() / Dependency().filename());
    // The planted copy would make DllInstall fail.
    const ToolRun run = InstallFromPlantedFolder({"--ext", E2E_MODULE_SUFFIX});
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_THAT(run.out, HasSubstr("2 modules: 1 installed, 1 without DllInstall\n")) << run;

    // Were the planted copy the module's, its DllInstall would fail.
    fs::copy_file(Planted(), Modules() / Dependency().filename(), fs::copy_options::overwrite_existing);
    const ToolRun planted = InstallFromPlantedFolder({"--ext", E2E_MODULE_SUFFIX, "--force"});
    EXPECT_EQ(planted.status, 1) << planted;
    EXPECT_THAT(planted.err, HasSubstr("DllInstall returned")) << planted;
}

} // namespace
} // namespace e2e
