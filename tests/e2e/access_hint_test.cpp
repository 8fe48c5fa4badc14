// A write that the catalogue's folder refuses, through the tool: the error names the failed
// call, its HRESULT, and that a per-machine installation's catalogue needs an administrator.
#include "tool_workspace.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;

using AccessHintTest = ToolTest;

TEST_F(AccessHintTest, ARefusedWriteOfTheCatalogueSaysThatAnAdministratorIsNeeded)
{
    RegisterServers();
    // A folder in the catalogue's place refuses every access, for every user on every
    // platform, as Program Files refuses a user who is not an administrator.
    fs::create_directory(Catalogue());
    const ToolRun run = Run({"register", "{0A1B2C3D-0000-4000-8000-000000000001}",
                             "{0A1B2C3D-0000-4000-8000-0000000000CA}", "--company", "x"});
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_THAT(run.err, HasSubstr("failed: 0x80070005"));
    EXPECT_THAT(run.err, HasSubstr("per-machine installation (in Program Files) needs an administrator"));
}

} // namespace
} // namespace e2e
