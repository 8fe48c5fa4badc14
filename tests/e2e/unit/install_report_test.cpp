// Reading the bulk installation's trace: module lines in any chunking, their results, the
// progress callback, the summary and the progress line's bytes.
#include "tools/zrpb/install_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zrpb {
namespace {

using ::testing::ElementsAre;

const std::string Trace = "\n/p/a b.so LL GPA DLLI FL"
                          "\n/p/notes.txt LL"
                          "\n/p/plain.so LL FL"
                          "\n/p/c LL.so LL GPA DLLI FL";

std::vector<std::pair<std::string, ModuleResult>> Results(const TraceReader &reader)
{
    std::vector<std::pair<std::string, ModuleResult>> results;
    for (const ModuleReport &module : reader.Modules()) results.emplace_back(module.path, module.result);
    return results;
}

TEST(TraceReader, EveryModuleLineGivesItsPathAndResultHoweverTheBytesArrive)
{
    for (size_t chunk : {Trace.size(), size_t{1}, size_t{3}}) {
        TraceReader reader;
        std::vector<std::string> tried;
        reader.onModuleTried = [&](const std::string &path) { tried.push_back(path); };
        for (size_t i = 0; i < Trace.size(); i += chunk) reader.Feed(std::string_view(Trace).substr(i, chunk));
        reader.Finish();
        EXPECT_THAT(Results(reader), ElementsAre(std::make_pair("/p/a b.so", ModuleResult::Called),
                                                 std::make_pair("/p/notes.txt", ModuleResult::NotLoadable),
                                                 std::make_pair("/p/plain.so", ModuleResult::NoEntryPoint),
                                                 std::make_pair("/p/c LL.so", ModuleResult::Called)))
            << "chunk " << chunk;
        // A path holding " LL" is announced early, at its first " LL": progress, not results.
        EXPECT_THAT(tried, ElementsAre("/p/a b.so", "/p/notes.txt", "/p/plain.so", "/p/c")) << "chunk " << chunk;
    }
}

TEST(TraceReader, TextOutsideTheTraceIsNoModule)
{
    TraceReader reader;
    reader.Feed("before the first line feed LL\nnot a trace line\n");
    reader.Finish();
    EXPECT_TRUE(reader.Modules().empty());
}

TEST(InstallSummary, CountsEachResultWithTheModesHeadlineAlways)
{
    EXPECT_EQ(InstallSummary({}, ModuleResult::Called), "0 modules tried: 0 called\n");
    EXPECT_EQ(InstallSummary({{"a", ModuleResult::Called, ""}}, ModuleResult::Called), "1 module tried: 1 called\n");
    EXPECT_EQ(InstallSummary({{"a", ModuleResult::NotLoadable, ""},
                              {"b", ModuleResult::Failed, "crashed"},
                              {"c", ModuleResult::NoEntryPoint, ""},
                              {"d", ModuleResult::Failed, "hung"}},
                             ModuleResult::Installed),
              "4 modules: 0 installed, 2 failed, 1 without DllInstall, 1 not loadable\n");
    std::vector<ModuleReport> many(1000, {"a", ModuleResult::Unchanged, ""});
    many[0].result = ModuleResult::Installed;
    many[1].result = many[2].result = ModuleResult::Quarantined;
    EXPECT_EQ(InstallSummary(many, ModuleResult::Installed), "1,000 modules: 1 installed, 997 unchanged, 2 quarantined\n");
    EXPECT_EQ(InstallSummary({{"a", ModuleResult::NoEntryPoint, ""}, {"b", ModuleResult::Called, ""}},
                             ModuleResult::Called),
              "2 modules tried: 1 called, 1 without DllInstall\n");
}

TEST(ProgressLine, RewritesItsLineAndBlanksWhatALongerOneLeft)
{
    std::string written;
    ProgressLine progress([&](std::string_view text) { written += text; });
    progress.Show("[1] long-name");
    progress.Show("[2] \xC3\xA4");
    progress.Clear();
    EXPECT_EQ(written, "\r[1] long-name"
                       "\r[2] \xC3\xA4" "        \r[2] \xC3\xA4"
                       "\r     \r");
}

} // namespace
} // namespace zrpb
