// What a user without root's rights meets in files and folders that are not theirs to read: a
// records file of mode 000, a sub-folder of mode 000 in a recursive search, a module of mode
// 000. Root reads them all, so as root (as CI runs) the tool runs under another user's ids.
#include "tool_workspace.h"

#include "tools/zrpb/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace e2e {
namespace {

using ::testing::HasSubstr;

constexpr const char *Setpriv = "/usr/bin/setpriv";
constexpr uid_t Nobody = 65534;

std::string Bytes(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class RightsTest : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        if (getuid() == 0 && access(Setpriv, X_OK) != 0)
            GTEST_SKIP() << "running as root without " << Setpriv << " to run the tool as another user";
        RegisterServers();
        fs::create_directories(Folder());
        fs::copy_file(Plugins() / (std::string("wav_decoder") + E2E_MODULE_SUFFIX), Folder() / (std::string("wav") + E2E_MODULE_SUFFIX));
        // The other user owns the workspace, so only the modes of the test's files stand in its way.
        if (getuid() != 0) return;
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(Workspace())) {
            ASSERT_EQ(lchown(entry.path().c_str(), Nobody, Nobody), 0) << entry.path();
        }
        ASSERT_EQ(lchown(Workspace().c_str(), Nobody, Nobody), 0);
    }

    fs::path Folder() const { return Workspace() / "modules"; }

    // The tool run with the rights of a user who is not root.
    ToolRun RunWithoutRoot(const std::vector<std::string> &arguments) const
    {
        std::vector<std::string> command = arguments;
        kit::WString program = (Workspace() / E2E_TOOL).string<WCHAR>();
        if (getuid() == 0) {
            command.insert(command.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", PathText(Workspace() / E2E_TOOL)});
            program = fs::path(Setpriv).string<WCHAR>();
        }
        // Outside the workspace: the streams are the test's, written by root.
        const fs::path output = fs::temp_directory_path() / (Workspace().filename().string() + ".out");
        const fs::path error = fs::temp_directory_path() / (Workspace().filename().string() + ".err");
        const zrpb::ChildOutcome outcome = zrpb::RunChild(program, command, 240, {output.string<WCHAR>(), error.string<WCHAR>()});
        EXPECT_EQ(outcome.ending, zrpb::ChildOutcome::Ending::Exited) << outcome.detail;
        ToolRun run{static_cast<int>(outcome.code), Bytes(output), Bytes(error)};
        fs::remove(output);
        fs::remove(error);
        return run;
    }
};

struct RightsCase {
    const char *name;
    // Makes the unreadable thing and names it as the tool prints it.
    std::function<std::string(const fs::path &folder, const fs::path &catalogue)> lock;
    std::vector<std::string> options;
    int status;
    std::string said; // after the path, on standard error
    std::string out;
};

std::string Unreadable(const fs::path &path)
{
    fs::permissions(path, fs::perms::none);
    return PathText(path);
}

TEST_F(RightsTest, WhatCannotBeReadIsNamedOnStandardErrorWithTheReason)
{
    const std::string module = std::string("locked") + E2E_MODULE_SUFFIX;
    const RightsCase cases[] = {
        {"a records file of mode 000 stops the installation",
         [](const fs::path &, const fs::path &catalogue) {
             std::ofstream(fs::path(catalogue) += ".modules") << "";
             return Unreadable(fs::path(catalogue) += ".modules");
         },
         {},
         1,
         ": the module records file is unusable (it cannot be read); --force installs every module anyway",
         ""},
        {"an unreadable sub-folder of a recursive search",
         [](const fs::path &folder, const fs::path &) {
             fs::create_directories(folder / "sub");
             return Unreadable(folder / "sub");
         },
         {"--recurse"},
         0,
         ": the folder cannot be read: 0x80070005 Access is denied.\n",
         "1 module: 1 installed\n"},
        {"a module the loader may not read",
         [&](const fs::path &folder, const fs::path &) {
             std::ofstream(folder / module) << "not read";
             return Unreadable(folder / module);
         },
         {},
         0,
         ": cannot be loaded: 0x80070005 Access is denied.\n",
         "2 modules: 0 installed, 1 unchanged, 1 not loadable\n"},
    };
    for (const RightsCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string locked = c.lock(Folder(), Catalogue());
        std::vector<std::string> arguments = {"install", PathText(Folder())};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolRun tool = RunWithoutRoot(arguments);
        EXPECT_EQ(tool.status, c.status) << tool;
        EXPECT_THAT(tool.err, HasSubstr("zrpb install: " + locked + c.said)) << tool;
        if (!c.out.empty()) {
            EXPECT_EQ(tool.out, c.out) << tool;
        }
        fs::permissions(locked, fs::perms::owner_all);
        fs::remove_all(locked);
    }
}

} // namespace
} // namespace e2e
