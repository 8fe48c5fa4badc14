// The installation with several workers: the same files whatever their number, each bad module
// named once, and a worker killed among others costing no module's registration.
#include "tool_workspace.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

class ParallelInstallTest : public ToolTest {
protected:
    // count copies of the lean module, each registering a plugin of its own, with the examples.
    fs::path LeanFolder(const char *name, int count) const
    {
        const fs::path folder = Workspace() / name;
        fs::create_directories(folder);
        for (int i = 0; i < count; ++i)
            fs::copy_file(E2E_LEAN_MODULE, folder / ("lean-" + std::to_string(100 + i) + E2E_MODULE_SUFFIX));
        for (const fs::directory_entry &plugin : fs::directory_iterator(Plugins()))
            fs::copy_file(plugin.path(), folder / plugin.path().filename());
        return folder;
    }

    static std::string Bytes(const fs::path &file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The records without what differs from run to run: the time of each, and the checksum.
    std::string RecordsWithoutTimes() const
    {
        std::istringstream lines(Bytes(fs::path(Catalogue()) += ".modules"));
        std::string kept;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("module\t", 0) == 0) {
                size_t field = 0;
                for (int tabs = 0; tabs < 5 && field != std::string::npos; ++tabs) field = line.find('\t', field + 1);
                const size_t after = line.find('\t', field + 1);
                if (field != std::string::npos && after != std::string::npos) line.erase(field, after - field);
            }
            if (line.rfind("end\t", 0) == 0) line = "end";
            kept += line + "\n";
        }
        return kept;
    }
};

TEST_F(ParallelInstallTest, TheFilesAreTheSameForAnyNumberOfWorkers)
{
    RegisterServers();
    const fs::path folder = LeanFolder("lean", 30);
    const std::string catalogueBefore = Bytes(Catalogue());
    std::string catalogue, records;
    for (const char *jobs : {"1", "3", "8"}) {
        std::ofstream(Catalogue(), std::ios::binary) << catalogueBefore;
        fs::remove(fs::path(Catalogue()) += ".modules");
        const ToolRun tool = Succeed({"install", PathText(folder), "--jobs", jobs});
        EXPECT_EQ(tool.out, "33 modules: 33 installed\n") << "--jobs " << jobs;
        if (catalogue.empty()) {
            catalogue = Bytes(Catalogue());
            records = RecordsWithoutTimes();
            EXPECT_NE(catalogue, catalogueBefore);
            continue;
        }
        EXPECT_EQ(Bytes(Catalogue()), catalogue) << "--jobs " << jobs;
        EXPECT_EQ(RecordsWithoutTimes(), records) << "--jobs " << jobs;
    }
    // A second run with several workers finds every module unchanged.
    EXPECT_EQ(Succeed({"install", PathText(folder), "--jobs", "4"}).out, "33 modules: 0 installed, 33 unchanged\n");
}

TEST_F(ParallelInstallTest, EachBadModuleIsNamedOnceAndTheGoodOnesAreAllInstalled)
{
    RegisterServers();
    const fs::path folder = LeanFolder("mixed", 12);
    const struct {
        const char *module;
        const char *reason;
    } bad[] = {
        {"e2e_crashing", "crashed ("},
        {"e2e_hanging", "did not finish within 3 s and was stopped"},
        {"e2e_exiting", "ended the process during DllInstall (exit status 0)"},
        {"e2e_failing", "DllInstall returned 0x80070005"},
    };
    for (const auto &module : bad) fs::copy_file(TestModule(module.module), folder / (std::string(module.module) + E2E_MODULE_SUFFIX));

    const ToolRun tool = Run({"install", PathText(folder), "--timeout", "3", "--jobs", "3"});
    EXPECT_EQ(tool.status, 1) << tool;
    EXPECT_EQ(tool.out, "19 modules: 15 installed, 4 failed\n") << tool;
    for (const auto &module : bad)
        EXPECT_THAT(tool.err, HasSubstr("zrpb install: " + PathText(folder / (std::string(module.module) + E2E_MODULE_SUFFIX)) +
                                        ": " + module.reason))
            << tool;
    EXPECT_EQ(Lines(tool.err).size(), std::size(bad)) << tool;
    EXPECT_THAT(Lines(Succeed({"list"}).out), ::testing::Contains(Decoders + "  2 plugins"));

    // The bad ones are quarantined and the good ones unchanged, with several workers as with one.
    const ToolRun again = Succeed({"install", PathText(folder), "--jobs", "3"});
    EXPECT_EQ(again.out, "19 modules: 0 installed, 15 unchanged, 4 quarantined\n") << again;
}

TEST_F(ParallelInstallTest, TheTraceOfSeveralWorkersHasALineForEachModule)
{
    RegisterServers();
    const fs::path folder = LeanFolder("traced", 20);
    const ToolRun tool = Succeed({"install", PathText(folder), "--trace", "--jobs", "4"});
    std::vector<std::string> lines;
    for (const std::string &line : Lines(tool.out))
        if (!line.empty()) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "23 modules: 23 installed");
    lines.pop_back();
    std::vector<std::string> expected;
    for (const fs::directory_entry &module : fs::directory_iterator(folder)) expected.push_back(PathText(module.path()) + " LL GPA DLLI FL");
    EXPECT_THAT(lines, ::testing::UnorderedElementsAreArray(expected)) << tool;
}

} // namespace
} // namespace e2e
