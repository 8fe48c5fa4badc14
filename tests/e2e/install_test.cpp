// Bulk installation through the tool: the module's trace and the summary, a folder with a
// name outside ASCII, and the isolated installation that survives modules which crash,
// hang, end the process or fail.
#include "tool_workspace.h"

#include "tools/zrpb/process.h"

#include <chrono>
#include <fstream>
#include <thread>

#ifndef _WIN32
#include <csignal>
#endif

namespace e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

using InstallTest = ToolTest;

// Whether the process with this id runs; a zombie that nobody reaps has ended.
bool ProcessRuns(unsigned long id)
{
#ifdef _WIN32
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process) return false;
    const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
#else
    if (kill(static_cast<pid_t>(id), 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;
    return state != "Z";
#endif
}

bool EndsWithin(unsigned long id, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (ProcessRuns(id)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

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
    EXPECT_EQ(quiet.out, "3 modules tried: 3 called\n");

    const ToolRun traced = Succeed({"install", PathText(Plugins()), "--trace"});
    EXPECT_THAT(TraceLines(traced.out), UnorderedElementsAreArray(ExampleTrace(Plugins())));
    EXPECT_THAT(Lines(traced.out).back(), "3 modules tried: 3 called");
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
    // Each module once.
    EXPECT_EQ(Lines(tool.err).size(), 4u) << tool;

    // The good module's registration survived the others.
    EXPECT_THAT(Lines(Succeed({"list", Decoders}).out), ::testing::Contains(HasSubstr(WavDecoder)));
}

TEST_F(InstallTest, AFolderThatDoesNotExistIsReportedInBothModes)
{
    RegisterServers();
    const std::string missing = PathText(Workspace() / "plugnis");
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"install", missing}, {"install", missing, "--isolated"}}) {
        const ToolRun tool = Run(arguments);
        EXPECT_EQ(tool.status, 1) << tool;
        EXPECT_EQ(tool.out, "") << tool;
        EXPECT_EQ(tool.err, "zrpb install: " + missing + ": the folder does not exist\n") << tool;
    }
    // A file is no folder either.
    std::ofstream(Workspace() / "notes.txt") << "text";
    EXPECT_EQ(Run({"install", PathText(Workspace() / "notes.txt")}).status, 1);
}

TEST_F(InstallTest, BothModesReportAFailingModuleOnceAndOnlyIsolatedClaimsAResult)
{
    RegisterServers();
    const fs::path folder = Workspace() / "failing";
    fs::create_directories(folder);
    const std::string failing = PathText(folder / (std::string("e2e_failing") + E2E_MODULE_SUFFIX));
    fs::copy_file(TestModule("e2e_failing"), failing);

    // The module's installation keeps DllInstall's E_ACCESSDENIED to itself: the tool knows
    // only that it was called.
    const ToolRun inProcess = Succeed({"install", PathText(folder)});
    EXPECT_EQ(inProcess.out, "1 module tried: 1 called\n");

    const ToolRun isolated = Run({"install", PathText(folder), "--isolated"});
    EXPECT_EQ(isolated.status, 1) << isolated;
    EXPECT_EQ(isolated.out, "1 module tried: 0 installed, 1 failed\n") << isolated;
    EXPECT_THAT(Lines(isolated.err), ElementsAre(HasSubstr("zrpb install: " + failing + ": DllInstall returned 0x80070005")))
        << isolated;
}

TEST_F(InstallTest, IsolatedChildrenEndWithTheTool)
{
    RegisterServers();
    const fs::path folder = Workspace() / "hanging";
    fs::create_directories(folder);
    fs::copy_file(TestModule("e2e_hanging"), folder / (std::string("e2e_hanging") + E2E_MODULE_SUFFIX));
    const fs::path pidFile = Workspace() / "hanging.pid";
#ifdef _WIN32
    SetEnvironmentVariableW(L"E2E_HANGING_PID_FILE", pidFile.wstring().c_str());
#else
    setenv("E2E_HANGING_PID_FILE", pidFile.c_str(), 1);
#endif
    // The tool is killed outright once its time is up; only the tool, not what it started.
    const zrpb::ChildOutcome outcome = zrpb::RunChild(
        (Workspace() / E2E_TOOL).string<WCHAR>(), {"install", PathText(folder), "--isolated", "--timeout", "600"}, 5,
        {(Workspace() / "stdout.txt").string<WCHAR>(), (Workspace() / "stderr.txt").string<WCHAR>()});
#ifdef _WIN32
    SetEnvironmentVariableW(L"E2E_HANGING_PID_FILE", nullptr);
#else
    unsetenv("E2E_HANGING_PID_FILE");
#endif
    EXPECT_EQ(outcome.ending, zrpb::ChildOutcome::Ending::TimedOut);
    unsigned long child = 0;
    std::ifstream(pidFile) >> child;
    ASSERT_NE(child, 0u) << "the hanging module never ran";
    EXPECT_TRUE(EndsWithin(child, std::chrono::seconds(10))) << "child " << child << " outlived the tool";
}

} // namespace
} // namespace e2e
