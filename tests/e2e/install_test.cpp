// Bulk installation through the tool: the module's trace and the summary, a folder with a
// name outside ASCII, and the isolated installation that survives modules which crash,
// hang, end the process or fail.
#include "tool_workspace.h"

#include <fstream>

namespace e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

using InstallTest = ToolTest;

std::vector<std::string> TraceLines(const std::string &out)
{
    std::vector<std::string> lines = Lines(out);
    // The trace starts with a line feed and the summary follows it.
    EXPECT_FALSE(lines.empty());
    if (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    if (!lines.empty()) lines.pop_back();
    return lines;
}

std::vector<std::string> ExampleTrace(const fs::path &folder)
{
    std::vector<std::string> lines;
    for (const char *name : {"wav_decoder", "mp3_decoder", "video_renderer"})
        lines.push_back(PathText(folder / (std::string(name) + E2E_MODULE_SUFFIX)) + " LL GPA DLLI FL");
    return lines;
}

TEST_F(InstallTest, TheTraceShowsEachModuleAndTheSummaryCountsThem)
{
    RegisterServers();
    const ToolRun quiet = Succeed({"install", PathText(Plugins()), "--ext", E2E_MODULE_SUFFIX});
    EXPECT_EQ(quiet.out, "3 modules tried: 3 installed\n");

    const ToolRun traced = Succeed({"install", PathText(Plugins()), "--trace"});
    EXPECT_THAT(TraceLines(traced.out), UnorderedElementsAreArray(ExampleTrace(Plugins())));
    EXPECT_THAT(Lines(traced.out).back(), "3 modules tried: 3 installed");
    EXPECT_EQ(Lines(traced.out).front(), "");
}

TEST_F(InstallTest, AFolderNamedOutsideAsciiIsSearchedAndTracedInUtf8)
{
    RegisterServers();
    const fs::path folder = Workspace() / fs::path(u8"Pl\u00FCgins \u2603");
    fs::create_directories(folder);
    const std::string wav = std::string("wav_decoder") + E2E_MODULE_SUFFIX;
    fs::copy_file(Plugins() / wav, folder / wav);
    const ToolRun traced = Succeed({"install", PathText(folder), "--trace"});
    EXPECT_THAT(TraceLines(traced.out), ElementsAre(PathText(folder / wav) + " LL GPA DLLI FL"));
    EXPECT_THAT(Succeed({"list", Decoders}).out, HasSubstr(WavDecoder));
}

TEST_F(InstallTest, IsolatedSearchesAndTracesAsTheModuleDoes)
{
    RegisterServers();
    const ToolRun traced = Succeed({"install", PathText(Plugins()), "--isolated", "--trace"});
    EXPECT_THAT(TraceLines(traced.out), UnorderedElementsAreArray(ExampleTrace(Plugins())));
    EXPECT_THAT(Lines(Succeed({"list"}).out), UnorderedElementsAre(Decoders + "  2 plugins", Renderers + "  1 plugin"));
}

TEST_F(InstallTest, IsolatedReportsModulesThatMisbehaveAndInstallsTheRest)
{
    RegisterServers();
    const fs::path folder = Workspace() / "mixed";
    fs::create_directories(folder);
    const std::string wav = std::string("wav_decoder") + E2E_MODULE_SUFFIX;
    fs::copy_file(Plugins() / wav, folder / wav);
    for (const char *name : {"e2e_crashing", "e2e_hanging", "e2e_exiting", "e2e_failing"})
        fs::copy_file(TestModule(name), folder / (std::string(name) + E2E_MODULE_SUFFIX));
    std::ofstream(folder / "readme.txt") << "not a module";

    const ToolRun tool = Run({"install", PathText(folder), "--isolated", "--timeout", "3"});
    EXPECT_EQ(tool.status, 1) << tool;
    EXPECT_EQ(tool.out, "6 modules tried: 1 installed, 4 failed, 1 not loadable\n") << tool;
    auto report = [&](const char *name, const std::string &reason) {
        return ::testing::HasSubstr("zrpb install: " + PathText(folder / (std::string(name) + E2E_MODULE_SUFFIX)) +
                                    ": " + reason);
    };
    EXPECT_THAT(tool.err, report("e2e_crashing", "crashed ("));
    EXPECT_THAT(tool.err, report("e2e_hanging", "did not finish within 3 s and was stopped"));
    EXPECT_THAT(tool.err, report("e2e_exiting", "ended the process during DllInstall (exit)"));
    EXPECT_THAT(tool.err, report("e2e_failing", "DllInstall returned 0x80070005"));
    EXPECT_THAT(tool.err, report("e2e_failing", "DllInstall failed"));

    // The good module's registration survived the others.
    EXPECT_THAT(Lines(Succeed({"list", Decoders}).out), ::testing::Contains(HasSubstr(WavDecoder)));
}

} // namespace
} // namespace e2e
