// A write that the catalogue's folder refuses, through the tool: the error names the failed
// call, its HRESULT and the file, and on Windows that a per-machine installation's catalogue
// needs an administrator.
#include "tool_workspace.h"

#include "tools/zrpb/process.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using AccessHintTest = ToolTest;

TEST_F(AccessHintTest, ARefusedWriteNamesTheFileAndOnWindowsThatAnAdministratorIsNeeded)
{
    RegisterServers();
    // A folder in the catalogue's place refuses every access, for every user on every
    // platform, as Program Files refuses a user who is not an administrator.
    fs::create_directory(Catalogue());
    const ToolRun run = Run({"register", "{0A1B2C3D-0000-4000-8000-000000000001}",
                             "{0A1B2C3D-0000-4000-8000-0000000000CA}", "--company", "x"});
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_THAT(run.err, HasSubstr("0x80070005"));
    EXPECT_THAT(run.err, HasSubstr("cannot read " + PathText(Catalogue()))) << "the refusal names the file";
    // Only where a per-machine installation lies in Program Files does an administrator help.
    if (zrpb::AdministratorHintsApply())
        EXPECT_THAT(run.err, HasSubstr("per-machine installation (in Program Files) needs an administrator"));
    else
        EXPECT_THAT(run.err, Not(HasSubstr("administrator")));
}

TEST_F(AccessHintTest, AReadRefusalNamesTheFileAndGivesNoHint)
{
    RegisterServers();
    fs::create_directory(Catalogue());
    for (const char *command : {"list", "export"}) {
        const ToolRun run = Run({command});
        EXPECT_EQ(run.status, 1) << run;
        EXPECT_THAT(run.err, HasSubstr("cannot read " + PathText(Catalogue()))) << run;
        EXPECT_THAT(run.err, Not(HasSubstr("administrator"))) << run;
    }
}

} // namespace
} // namespace e2e
