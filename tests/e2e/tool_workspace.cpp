#include "tool_workspace.h"

#include "tools/zrpb/process.h"

#include "kit/text_conversion.h"

#include <boost/property_tree/json_parser.hpp>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace e2e {

namespace {

std::atomic<int> g_workspaces{0};

std::string ReadFile(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// putenv keeps the string it is given, so each value lives until the next one replaces it.
void SetRegistryVariable(const std::string &value)
{
    static std::string setting;
    static std::string previous;
    previous = std::move(setting);
    setting = "WINCOMPAT_REGISTRY=" + value;
    putenv(setting.data());
}

} // namespace

std::ostream &operator<<(std::ostream &stream, const ToolRun &run)
{
    return stream << "status " << run.status << "\n--- stdout\n" << run.out << "--- stderr\n" << run.err;
}

std::string PathText(const fs::path &path) { return kit::ToUtf8(path.string<WCHAR>()); }

fs::path ProgramFolder()
{
    WCHAR path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    EXPECT_GT(length, 0u);
    return fs::path(kit::WString(path, length)).parent_path();
}

boost::property_tree::ptree ParseJson(const std::string &text)
{
    boost::property_tree::ptree tree;
    std::istringstream input(text);
    boost::property_tree::read_json(input, tree);
    return tree;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream input(text);
    for (std::string line; std::getline(input, line);) lines.push_back(line);
    return lines;
}

void ToolTest::SetUp()
{
    const std::string name = std::string("zrpb-e2e-") + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(g_workspaces++);
    m_workspace = fs::temp_directory_path() / name;
    fs::remove_all(m_workspace);
    fs::create_directories(m_workspace);
    const fs::path bin = ProgramFolder();
    for (const char *file : {E2E_TOOL, E2E_SERVER, E2E_COLLECTIONS})
        fs::copy_file(bin / file, m_workspace / file);
    fs::copy(bin / "plugins", m_workspace / "plugins", fs::copy_options::recursive);
    SetRegistryVariable(PathText(m_workspace / "registry"));
}

void ToolTest::TearDown()
{
    std::error_code ignored;
    fs::remove_all(m_workspace, ignored);
}

fs::path ToolTest::TestModule(const std::string &name) const
{
    return ProgramFolder() / "e2e-test-modules" / (name + E2E_MODULE_SUFFIX);
}

ToolRun ToolTest::Run(const std::vector<std::string> &arguments) const
{
    const fs::path output = m_workspace / "stdout.txt";
    const fs::path error = m_workspace / "stderr.txt";
    const auto runChild = [&] {
        return zrpb::RunChild((m_workspace / E2E_TOOL).string<WCHAR>(), arguments, 240,
                              {output.string<WCHAR>(), error.string<WCHAR>()});
    };
    zrpb::ChildOutcome outcome = runChild();
    // Wine's process creation now and then fails with an internal error on a loaded machine,
    // before the tool runs at all; that says nothing of the tool, so it is started once more.
    if (outcome.ending == zrpb::ChildOutcome::Ending::NotStarted) outcome = runChild();
    EXPECT_EQ(outcome.ending, zrpb::ChildOutcome::Ending::Exited) << outcome.detail;
    ToolRun run{static_cast<int>(outcome.code), ReadFile(output), ReadFile(error)};
    fs::remove(output);
    fs::remove(error);
    return run;
}

ToolRun ToolTest::Succeed(const std::vector<std::string> &arguments) const
{
    ToolRun run = Run(arguments);
    EXPECT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.err, "") << run;
    return run;
}

void ToolTest::RegisterServers() const { Succeed({"server", "register"}); }

void ToolTest::InstallExamples() const
{
    RegisterServers();
    Succeed({"install", PathText(Plugins()), "--ext", E2E_MODULE_SUFFIX});
}

} // namespace e2e
