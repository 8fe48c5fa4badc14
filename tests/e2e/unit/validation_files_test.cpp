// The files of a validation: the worker's report lines, which must survive any reason text a
// module's failure produces, and the verdicts beside the records, kept one per module and
// readable by a version that knows fewer kinds of line.
#include "tools/zrpb/command_line.h"
#include "tools/zrpb/validation_report.h"
#include "tools/zrpb/verdict_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zrpb {
namespace {

using ::testing::ElementsAre;

TEST(ValidationReportTest, ResultLinesComeBackWholeWithTheirSeparatorsBlanked)
{
    const ReportLine line{'R', 3, {}, {"identity", "{B0000005-4E2A-4C61-9B7D-3F5E8A1C2D90}", ValidationStatus::Failed,
                                       "one\ttab and\na line feed"}};
    const std::string text = FormatReportLine(line);
    ASSERT_EQ(text.back(), '\n');
    const std::optional<ReportLine> read = ParseReportLine(text.substr(0, text.size() - 1));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind, 'R');
    EXPECT_EQ(read->module, 3u);
    EXPECT_EQ(read->result.check, "identity");
    EXPECT_EQ(read->result.plugin, line.result.plugin);
    EXPECT_EQ(read->result.status, ValidationStatus::Failed);
    EXPECT_EQ(read->result.reason, "one tab and a line feed");
    for (const char *broken : {"", "R\t1", "X\t1", "R\t1\tcheck\tplugin\tmaybe\treason", "M\t1\textra"})
        EXPECT_FALSE(ParseReportLine(broken)) << broken;
}

TEST(ValidationReportTest, FailedChecksComeOnceInTheTablesOrder)
{
    ModuleValidation module;
    module.results = {{"unload-after-release", "{A}", ValidationStatus::Failed, "r"},
                      {"identity", "{A}", ValidationStatus::Failed, "r"},
                      {"identity", "{B}", ValidationStatus::Failed, "r"},
                      {"install", "", ValidationStatus::Note, "descriptions only"},
                      {"worker", "", ValidationStatus::Failed, "r"}};
    EXPECT_FALSE(module.Passed());
    EXPECT_THAT(module.FailedChecks(), ElementsAre("identity", "unload-after-release", "worker"));
}

class VerdictFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() / ("zrpb-verdicts-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    kit::WString Catalogue() const { return (m_folder / "ZRPluginBase.cfg").string<WCHAR>(); }

    std::filesystem::path m_folder;
};

TEST_F(VerdictFileTest, AVerdictReplacesTheModulesLastOneAndKeepsTheOthers)
{
    StoreVerdicts(Catalogue(), {{"C:\\plugins\\a\tb.dll", 5, 100, false, {"identity", "unload-after-release"}},
                                {"/opt/b.so", 10, 200, true, {}}});
    StoreVerdicts(Catalogue(), {{"C:\\plugins\\a\tb.dll", 8, 300, true, {}}});
    const std::vector<Verdict> verdicts = ReadVerdicts(Catalogue());
    ASSERT_EQ(verdicts.size(), 2u);
    const Verdict *a = FindVerdict(verdicts, "C:\\plugins\\a\tb.dll");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->level, 8);
    EXPECT_EQ(a->when, 300u);
    EXPECT_TRUE(a->passed);
    const Verdict *b = FindVerdict(verdicts, "/opt/b.so");
    ASSERT_TRUE(b);
    EXPECT_EQ(VerdictText(*b), "level 10 passed");
    StoreVerdicts(Catalogue(), {{"/opt/b.so", 5, 400, false, {"identity", "null-out"}}});
    EXPECT_EQ(VerdictText(*FindVerdict(ReadVerdicts(Catalogue()), "/opt/b.so")), "level 5 failed: identity, null-out");
}

TEST_F(VerdictFileTest, LinesOfAnotherKindAreSkippedAndAnotherFormatIsNone)
{
    std::ofstream(std::filesystem::path(VerdictsPathOf(Catalogue())), std::ios::binary)
        << "ZRPluginBase module verdicts 1\nverdict\t/a.so\t5\t1\tpassed\t\nlater-kind\tx\ny\n";
    EXPECT_EQ(ReadVerdicts(Catalogue()).size(), 1u);
    std::ofstream(std::filesystem::path(VerdictsPathOf(Catalogue())), std::ios::binary)
        << "ZRPluginBase module verdicts 2\nverdict\t/a.so\t5\t1\tpassed\t\n";
    EXPECT_TRUE(ReadVerdicts(Catalogue()).empty());
}

TEST(OptionalValueTest, AValueOnlyAfterTheEqualsSign)
{
    const CommandSpec installCommand{"install", "FOLDER", "Installs.", {{"validate", OptionKind::OptionalValue, "N", "validate"}}, 1, 1, {}};
    const ParsedCommand bare = ParseCommand(installCommand, {"--validate", "folder"});
    EXPECT_THAT(bare.Positional(), ElementsAre("folder"));
    EXPECT_EQ(bare.Value("validate"), std::optional<std::string>(""));
    EXPECT_EQ(ParseCommand(installCommand, {"folder", "--validate=8"}).Value("validate"), std::optional<std::string>("8"));
    EXPECT_EQ(ParseCommand(installCommand, {"folder"}).Value("validate"), std::nullopt);
}

} // namespace
} // namespace zrpb
