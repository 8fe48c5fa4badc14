// Bulk installation through the tool: the trace and the summary, a folder with a name outside
// ASCII, and the worker that survives modules which crash, hang, end the process or fail.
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

class InstallTest : public ToolTest {
protected:
    // A folder of the workspace with the example plugins and the named misbehaving modules.
    fs::path ExamplesWith(const char *name, const std::vector<std::string> &modules) const
    {
        const fs::path folder = Workspace() / name;
        fs::create_directories(folder);
        for (const fs::directory_entry &plugin : fs::directory_iterator(Plugins()))
            fs::copy_file(plugin.path(), folder / plugin.path().filename());
        for (const std::string &module : modules) fs::copy_file(TestModule(module), folder / (module + E2E_MODULE_SUFFIX));
        return folder;
    }
};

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

void Kill(unsigned long id)
{
#ifdef _WIN32
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id)) {
        TerminateProcess(process, 9);
        CloseHandle(process);
    }
#else
    kill(static_cast<pid_t>(id), SIGKILL);
#endif
}

// An empty value removes the variable.
void SetVariable(const char *name, const fs::path &value)
{
#ifdef _WIN32
    SetEnvironmentVariableW(fs::path(name).wstring().c_str(), value.empty() ? nullptr : value.wstring().c_str());
#else
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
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
    EXPECT_EQ(quiet.out, "3 modules: 3 installed\n");

    const ToolRun traced = Succeed({"install", PathText(Plugins()), "--in-process", "--trace"});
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
    // The second run is told to load the module its first recorded.
    for (const std::vector<std::string> &mode : {std::vector<std::string>{"--in-process"}, {"--isolated", "--force"}}) {
        std::vector<std::string> arguments = {"install", PathText(folder), "--trace"};
        arguments.insert(arguments.end(), mode.begin(), mode.end());
        const ToolRun traced = Succeed(arguments);
        EXPECT_THAT(TraceLines(traced.out), ElementsAre(PathText(folder / wav) + " LL GPA DLLI FL"));
    }
    EXPECT_THAT(Succeed({"list", Decoders}).out, HasSubstr(WavDecoder));
}

TEST_F(InstallTest, TheWorkerSearchesAndTracesAsTheModuleDoes)
{
    RegisterServers();
    const ToolRun traced = Succeed({"install", PathText(Plugins()), "--trace"});
    EXPECT_THAT(TraceLines(traced.out), UnorderedElementsAreArray(ExampleTrace(Plugins())));
    EXPECT_THAT(Lines(Succeed({"list"}).out), UnorderedElementsAre(Decoders + "  2 plugins", Renderers + "  1 plugin"));
}

TEST_F(InstallTest, TheWorkerReportsModulesThatMisbehaveAndInstallsTheRest)
{
    RegisterServers();
    const struct {
        const char *module;
        const char *reason;
    } bad[] = {
        {"e2e_crashing", "crashed ("},
        {"e2e_hanging", "did not finish within 3 s and was stopped"},
        {"e2e_exiting", "ended the process during DllInstall (exit status 0)"},
        {"e2e_failing", "DllInstall returned 0x80070005"},
    };
    std::vector<std::string> names;
    for (const auto &module : bad) names.push_back(module.module);
    const fs::path folder = ExamplesWith("mixed", names);
    std::ofstream(folder / "readme.txt") << "not a module";

    const ToolRun tool = Run({"install", PathText(folder), "--timeout", "3"});
    EXPECT_EQ(tool.status, 1) << tool;
    EXPECT_EQ(tool.out, "8 modules: 3 installed, 4 failed, 1 not loadable\n") << tool;
    EXPECT_THAT(tool.err, HasSubstr("zrpb install: " + PathText(folder / "readme.txt") + ": cannot be loaded: 0x")) << tool;
    for (const auto &module : bad)
        EXPECT_THAT(tool.err, HasSubstr("zrpb install: " + PathText(folder / (std::string(module.module) + E2E_MODULE_SUFFIX)) +
                                        ": " + module.reason))
            << tool;
    // Each module once.
    EXPECT_EQ(Lines(tool.err).size(), std::size(bad) + 1) << tool;

    // Every good module's registration survived the others, also those whose changes a dying
    // worker had not written yet.
    EXPECT_THAT(Lines(Succeed({"list"}).out), UnorderedElementsAre(Decoders + "  2 plugins", Renderers + "  1 plugin"));
}

TEST_F(InstallTest, AWorkerKilledFromOutsideCostsNoOtherModulesRegistration)
{
    RegisterServers();
    // With one worker, and with one killed while others run.
    for (const char *jobs : {"1", "3"}) {
        const fs::path folder = ExamplesWith((std::string("killed-") + jobs).c_str(), {"e2e_hanging"});
        const fs::path pidFile = Workspace() / "worker.pid";
        fs::remove(pidFile);
        SetVariable("E2E_HANGING_PID_FILE", pidFile);
        ToolRun tool;
        std::thread run([&] { tool = Run({"install", PathText(folder), "--timeout", "600", "--jobs", jobs}); });
        // A kill from outside is not the module's doing where the platform can tell: a fresh
        // worker tries it once more, and the second kill is put down to it.
        const int kills = zrpb::IsStopSignal(9) ? 2 : 1;
        unsigned long killed = 0;
        for (int kill = 0; kill < kills; ++kill) {
            unsigned long worker = 0;
            for (int waited = 0; waited < 30000 && (worker == 0 || worker == killed); waited += 20) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                std::ifstream(pidFile) >> worker;
            }
            EXPECT_NE(worker, killed) << "the hanging module did not run again";
            if (worker == killed) break;
            Kill(worker);
            killed = worker;
        }
        run.join();
        SetVariable("E2E_HANGING_PID_FILE", {});
        EXPECT_EQ(tool.status, 1) << tool;
        EXPECT_EQ(tool.out, "4 modules: 3 installed, 1 failed\n") << tool;
        EXPECT_THAT(Lines(tool.err), ElementsAre(HasSubstr(PathText(folder / (std::string("e2e_hanging") + E2E_MODULE_SUFFIX)))));
        EXPECT_THAT(Lines(Succeed({"list"}).out), UnorderedElementsAre(Decoders + "  2 plugins", Renderers + "  1 plugin"));
        // Each module recorded once, the killed one quarantined.
        EXPECT_EQ(Succeed({"install", PathText(folder), "--jobs", jobs}).out, "4 modules: 0 installed, 3 unchanged, 1 quarantined\n");
    }
}

TEST_F(InstallTest, AFolderThatDoesNotExistIsReportedInBothModes)
{
    RegisterServers();
    const std::string missing = PathText(Workspace() / "plugnis");
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"install", missing}, {"install", missing, "--in-process"}}) {
        const ToolRun tool = Run(arguments);
        EXPECT_EQ(tool.status, 1) << tool;
        EXPECT_EQ(tool.out, "") << tool;
        EXPECT_EQ(tool.err, "zrpb install: " + missing + ": the folder does not exist\n") << tool;
    }
    // A file is no folder either.
    std::ofstream(Workspace() / "notes.txt") << "text";
    EXPECT_EQ(Run({"install", PathText(Workspace() / "notes.txt")}).status, 1);
}

TEST_F(InstallTest, BothModesReportAFailingModuleOnceAndOnlyTheWorkerClaimsAResult)
{
    RegisterServers();
    const fs::path folder = Workspace() / "failing";
    fs::create_directories(folder);
    const std::string failing = PathText(folder / (std::string("e2e_failing") + E2E_MODULE_SUFFIX));
    fs::copy_file(TestModule("e2e_failing"), failing);

    // The module's installation keeps DllInstall's E_ACCESSDENIED to itself: the tool knows
    // only that it was called.
    const ToolRun inProcess = Succeed({"install", PathText(folder), "--in-process"});
    EXPECT_EQ(inProcess.out, "1 module tried: 1 called\n");

    // The in-process run recorded the failure; --retry lets the worker try the module again.
    const ToolRun isolated = Run({"install", PathText(folder), "--retry"});
    EXPECT_EQ(isolated.status, 1) << isolated;
    EXPECT_EQ(isolated.out, "1 module: 0 installed, 1 failed\n") << isolated;
    EXPECT_THAT(Lines(isolated.err), ElementsAre(HasSubstr("zrpb install: " + failing + ": DllInstall returned 0x80070005")))
        << isolated;
}

TEST_F(InstallTest, TheWorkerEndsWithTheTool)
{
    RegisterServers();
    const fs::path folder = Workspace() / "hanging";
    fs::create_directories(folder);
    fs::copy_file(TestModule("e2e_hanging"), folder / (std::string("e2e_hanging") + E2E_MODULE_SUFFIX));
    const fs::path pidFile = Workspace() / "hanging.pid";
    SetVariable("E2E_HANGING_PID_FILE", pidFile);
    // The tool is killed outright once its time is up; only the tool, not what it started.
    const zrpb::ChildOutcome outcome = zrpb::RunChild(
        (Workspace() / E2E_TOOL).string<WCHAR>(), {"install", PathText(folder), "--timeout", "600"}, 5,
        {(Workspace() / "stdout.txt").string<WCHAR>(), (Workspace() / "stderr.txt").string<WCHAR>()});
    SetVariable("E2E_HANGING_PID_FILE", {});
    EXPECT_EQ(outcome.ending, zrpb::ChildOutcome::Ending::TimedOut);
    unsigned long child = 0;
    std::ifstream(pidFile) >> child;
    ASSERT_NE(child, 0u) << "the hanging module never ran";
    EXPECT_TRUE(EndsWithin(child, std::chrono::seconds(10))) << "child " << child << " outlived the tool";
}

} // namespace
} // namespace e2e
