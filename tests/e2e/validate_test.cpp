// zrpb validate: the broken modules caught each at its level by the check named for its fault,
// the example plugins passing every level, crashes and hangs reported while the run goes on,
// the reports read back, and the machine left as it was found.
#include "tool_workspace.h"

#include "tests/registration/strict_xml.h"

#include <boost/property_tree/xml_parser.hpp>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace e2e {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

std::string Bytes(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

struct ModuleOutcome {
    std::string result;
    std::set<std::string> failed;
    std::map<std::string, std::string> reasons; // of the failed and noted checks
    size_t checks = 0;
};

class ValidateTest : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        RegisterServers();
    }
    static fs::path Broken(const std::string &name)
    {
        return ProgramFolder() / "e2e-broken-modules" / ("broken_" + name + E2E_MODULE_SUFFIX);
    }
    fs::path Example(const char *name) const { return Plugins() / (std::string(name) + E2E_MODULE_SUFFIX); }

    // The outcome of each module of a --json run, by its path.
    std::map<std::string, ModuleOutcome> Outcomes(const ToolRun &run) const
    {
        std::map<std::string, ModuleOutcome> outcomes;
        const auto tree = ParseJson(run.out);
        for (const auto &[unused, module] : tree.get_child("modules")) {
            ModuleOutcome &outcome = outcomes[module.get<std::string>("path")];
            outcome.result = module.get<std::string>("result");
            for (const auto &[none, check] : module.get_child("checks")) {
                ++outcome.checks;
                const std::string name = check.get<std::string>("check");
                if (check.get<std::string>("result") == "failed") outcome.failed.insert(name);
                if (check.get<std::string>("result") != "passed") outcome.reasons[name] = check.get<std::string>("reason");
            }
        }
        return outcomes;
    }
};

struct BrokenCase {
    const char *module;
    int level;
    const char *check;
};

const BrokenCase BrokenCases[] = {
    {"entry_without_class_object", 2, "class-export"},
    {"served_without_entry", 2, "class-registered"},
    {"entry_names_other_file", 2, "class-entry"},
    {"no_threading_model", 2, "class-entry"},
    {"unknown_class_served", 3, "unknown-class"},
    {"pointer_with_failure", 4, "create-failure"},
    {"split_identity", 5, "identity"},
    {"listed_not_answered", 5, "listed-interfaces"},
    {"leaked_object", 5, "unload-after-release"},
    {"unload_while_alive", 5, "unload-while-alive"},
    {"new_class_each_install", 8, "reinstall"},
    {"uninstall_leaves_plugin", 9, "uninstall"},
};

TEST_F(ValidateTest, EachBrokenModuleFailsAtItsLevelWithItsCheckAndPassesBelowIt)
{
    std::map<int, std::vector<const BrokenCase *>> byLevel;
    for (const BrokenCase &broken : BrokenCases) byLevel[broken.level].push_back(&broken);
    for (const auto &[level, cases] : byLevel) {
        for (const int asked : {level - 1, level}) {
            std::vector<std::string> arguments = {"validate", "--json", "--level", std::to_string(asked)};
            for (const BrokenCase *broken : cases) arguments.push_back(PathText(Broken(broken->module)));
            const ToolRun run = Run(arguments);
            EXPECT_EQ(run.status, asked == level ? 1 : 0) << run;
            const auto outcomes = Outcomes(run);
            for (const BrokenCase *broken : cases) {
                SCOPED_TRACE(std::string(broken->module) + " at level " + std::to_string(asked));
                const auto found = outcomes.find(PathText(Broken(broken->module)));
                ASSERT_NE(found, outcomes.end()) << run;
                if (asked == level) {
                    EXPECT_EQ(found->second.result, "failed");
                    ASSERT_THAT(found->second.failed, Contains(broken->check)) << run.out;
                    EXPECT_NE(found->second.reasons.at(broken->check), "");
                } else {
                    EXPECT_EQ(found->second.result, "passed") << run.out;
                }
            }
        }
    }
}

TEST_F(ValidateTest, ExamplePluginsPassLevelTenAndLeaveTheMachineAsItWas)
{
    Succeed({"install", PathText(Plugins()), "--ext", E2E_MODULE_SUFFIX});
    // A plugin without a class keeps its place too.
    Succeed({"register", "{0B1E8D2C-5A64-4F3B-9D21-7C0E6A4B3F10}", Decoders, "--name", "EN=By Hand"});
    const std::string catalogue = Bytes(Catalogue());
    const std::string records = Bytes(Workspace() / "ZRPluginBase.cfg.modules");
    const std::string classes = Run({"check", "--classes"}).out;

    const ToolRun run = Run({"validate", "--installed", "--level", "10", "--json"});
    EXPECT_EQ(run.status, 0) << run;
    const auto outcomes = Outcomes(run);
    ASSERT_EQ(outcomes.size(), 3u) << run;
    for (const char *example : {"wav_decoder", "mp3_decoder", "video_renderer"}) {
        SCOPED_TRACE(example);
        const ModuleOutcome &outcome = outcomes.at(PathText(Example(example)));
        EXPECT_EQ(outcome.result, "passed");
        EXPECT_EQ(outcome.reasons.count("repeat"), 0u) << run.out;
        EXPECT_GT(outcome.checks, 20u);
    }

    EXPECT_EQ(Bytes(Catalogue()), catalogue);
    EXPECT_EQ(Bytes(Workspace() / "ZRPluginBase.cfg.modules"), records);
    EXPECT_EQ(Run({"check", "--classes"}).out, classes);
    // The verdicts, beside the records, are what zrpb modules shows.
    const std::string modules = Succeed({"modules"}).out;
    EXPECT_THAT(modules, HasSubstr("validated: level 10 passed"));
    const auto listed = ParseJson(Succeed({"modules", "--json"}).out);
    for (const auto &[unused, module] : listed.get_child("modules")) {
        EXPECT_EQ(module.get<std::string>("verdict.result"), "passed");
        EXPECT_EQ(module.get<int>("verdict.level"), 10);
    }
}

TEST_F(ValidateTest, CrashingAndHangingModulesFailWithTheirReasonAndTheRunGoesOn)
{
    // A worker installs all its modules before it checks them: the example before the crashing
    // module is checked by the next worker.
    const ToolRun run = Run({"validate", "--json", "--timeout", "2", PathText(Example("wav_decoder")),
                             PathText(TestModule("e2e_crashing")), PathText(TestModule("e2e_hanging")),
                             PathText(Example("mp3_decoder"))});
    EXPECT_EQ(run.status, 1) << run;
    const auto outcomes = Outcomes(run);
    ASSERT_EQ(outcomes.size(), 4u) << run;
    EXPECT_THAT(outcomes.at(PathText(TestModule("e2e_crashing"))).reasons.at("install"), HasSubstr("crashed"));
    EXPECT_THAT(outcomes.at(PathText(TestModule("e2e_hanging"))).reasons.at("install"),
                HasSubstr("did not finish within 2 s and was stopped"));
    // Each check once, however many workers it took: as many as in a run of the module alone.
    const auto alone = Outcomes(Run({"validate", "--json", PathText(Example("wav_decoder"))}));
    for (const char *example : {"wav_decoder", "mp3_decoder"}) {
        EXPECT_EQ(outcomes.at(PathText(Example(example))).result, "passed") << example;
        EXPECT_EQ(outcomes.at(PathText(Example(example))).checks, alone.at(PathText(Example("wav_decoder"))).checks) << example;
    }
    // Modules without a record get no verdict.
    EXPECT_FALSE(fs::exists(Workspace() / "ZRPluginBase.cfg.verdicts"));
}

TEST_F(ValidateTest, JunitReportHoldsOneCasePerCheckAndPluginForAStrictReader)
{
    const fs::path junit = Workspace() / "validation.xml";
    const ToolRun run = Run({"validate", "--json", "--junit", PathText(junit), PathText(Example("wav_decoder")),
                             PathText(Broken("split_identity")), PathText(TestModule("e2e_failing"))});
    EXPECT_EQ(run.status, 1) << run;
    const auto outcomes = Outcomes(run);
    const std::string bytes = Bytes(junit);
    EXPECT_EQ(regtest::FirstNonXmlCharacter(bytes), "");
    boost::property_tree::ptree tree;
    std::istringstream input(bytes);
    ASSERT_NO_THROW(boost::property_tree::read_xml(input, tree));
    size_t suites = 0;
    for (const auto &[name, suite] : tree.get_child("testsuites")) {
        if (name != "testsuite") continue;
        ++suites;
        const std::string path = suite.get<std::string>("<xmlattr>.name");
        size_t cases = 0, failures = 0;
        for (const auto &[kind, testCase] : suite) {
            if (kind != "testcase") continue;
            ++cases;
            failures += testCase.count("failure");
        }
        EXPECT_EQ(cases, outcomes.at(path).checks) << path;
        EXPECT_EQ(failures, outcomes.at(path).failed.size()) << path;
        EXPECT_EQ(suite.get<size_t>("<xmlattr>.failures"), failures);
    }
    EXPECT_EQ(suites, 3u);
}

TEST_F(ValidateTest, InstallValidateQuarantinesTheModuleThatFailsWithTheFailedCheck)
{
    const fs::path folder = Workspace() / "modules";
    fs::create_directories(folder);
    fs::copy_file(Example("wav_decoder"), folder / ("wav_decoder" + std::string(E2E_MODULE_SUFFIX)));
    const fs::path broken = folder / ("split_identity" + std::string(E2E_MODULE_SUFFIX));
    fs::copy_file(Broken("split_identity"), broken);

    const ToolRun run = Run({"install", PathText(folder), "--validate"});
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_THAT(run.err, HasSubstr(PathText(broken) + ": failed its validation at level 5: identity"));
    EXPECT_THAT(run.out, HasSubstr("2 modules: 1 installed, 1 failed"));
    // Never run: its plugin is not in the catalogue, and the next installation skips it.
    EXPECT_THAT(Run({"list", "{6B1F3E20-8C4D-4A57-B2E9-1D0C7F5A3E64}"}).err, HasSubstr("no plugins in category"));
    const std::string modules = Succeed({"modules"}).out;
    EXPECT_THAT(modules, HasSubstr("quarantined"));
    EXPECT_THAT(modules, HasSubstr("validated: level 5 failed: identity"));
    EXPECT_THAT(Succeed({"install", PathText(folder), "--validate=3"}).out, HasSubstr("1 unchanged, 1 quarantined"));
    // Level 9 runs the module's uninstall: not for an installation.
    EXPECT_EQ(Run({"install", PathText(folder), "--validate=9"}).status, 2);
}

TEST_F(ValidateTest, BadUsageExitsWithTwo)
{
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"validate"}, {"validate", "--level", "11", "x"}, {"validate", "--level", "0", "x"},
          {"validate", "--installed", "x"}, {"validate", "--timeout", "0", "x"}})
        EXPECT_EQ(Run(arguments).status, 2) << arguments.back();
    const ToolRun help = Succeed({"validate", "--help"});
    for (const char *check : {"load", "class-entry", "unknown-class", "create-aggregation", "identity", "apartments",
                              "reinstall", "uninstall", "repeat"})
        EXPECT_THAT(help.out, HasSubstr(check));
}

} // namespace
} // namespace e2e
