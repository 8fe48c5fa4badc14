// The command-line parser against one command's option table: what each form of option
// yields, and which mistakes are bad usage.
#include "tools/zrpb/command_line.h"
#include "tools/zrpb/command_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zrpb {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const CommandSpec kRegisterCommand{"register",
                       "PLUGIN CATEGORY",
                       "Registers.",
                       {{"company", OptionKind::Value, "TEXT", "the company"},
                        {"name", OptionKind::Repeated, "KEY=TEXT", "a name"},
                        {"recurse", OptionKind::Flag, "", "deeper"}},
                       1,
                       2,
                       {}};

ParsedCommand Parse(std::vector<std::string> tokens) { return ParseCommand(kRegisterCommand, tokens); }

std::string UsageMessage(std::vector<std::string> tokens)
{
    try {
        Parse(std::move(tokens));
    } catch (const CommandError &error) {
        EXPECT_EQ(error.Status(), ExitUsage);
        return error.Message();
    }
    ADD_FAILURE() << "no usage error";
    return {};
}

TEST(CommandLine, ValuesFlagsAndPositionalsInAnyOrder)
{
    const ParsedCommand parsed = Parse({"--company", "A", "P", "--name=EN=One", "--recurse", "C", "--name", "DE=Zwei"});
    EXPECT_THAT(parsed.Positional(), ElementsAre("P", "C"));
    EXPECT_EQ(parsed.Value("company"), "A");
    EXPECT_THAT(parsed.Values("name"), ElementsAre("EN=One", "DE=Zwei"));
    EXPECT_TRUE(parsed.Flag("recurse"));
    EXPECT_FALSE(parsed.HelpRequested());
}

TEST(CommandLine, LastValueCountsAndValuesMayLookLikeOptions)
{
    const ParsedCommand parsed = Parse({"P", "--company", "first", "--company", "-5", "--company="});
    EXPECT_EQ(parsed.Value("company"), "");
    EXPECT_FALSE(parsed.Value("name").has_value());
    EXPECT_THAT(parsed.Values("name"), IsEmpty());
    EXPECT_EQ(Parse({"P", "--company", "--recurse"}).Value("company"), "--recurse");
}

TEST(CommandLine, DoubleDashEndsOptions)
{
    const ParsedCommand parsed = Parse({"--", "--recurse", "-"});
    EXPECT_THAT(parsed.Positional(), ElementsAre("--recurse", "-"));
    EXPECT_FALSE(parsed.Flag("recurse"));
}

TEST(CommandLine, HelpWinsOverEverythingElse)
{
    EXPECT_TRUE(Parse({"--bogus", "-h"}).HelpRequested());
    EXPECT_TRUE(Parse({"--help"}).HelpRequested());
}

TEST(CommandLine, MistakesAreBadUsageNamingTheCommandAndTheMistake)
{
    struct Case {
        std::vector<std::string> tokens;
        const char *message;
    };
    const Case cases[] = {
        {{"P", "--bogus"}, "unknown option --bogus"},
        {{"P", "-x"}, "unknown option -x"},
        {{"P", "--company"}, "--company needs a value (TEXT)"},
        {{"P", "--recurse=yes"}, "--recurse takes no value"},
        {{}, "missing arguments"},
        {{"P", "C", "extra"}, "unexpected argument \"extra\""},
    };
    for (const Case &c : cases) {
        const std::string message = UsageMessage(c.tokens);
        EXPECT_THAT(message, HasSubstr(c.message));
        EXPECT_THAT(message, HasSubstr("usage: zrpb register PLUGIN CATEGORY [OPTIONS]"));
    }
}

TEST(CommandLine, AssignmentsSplitAtTheFirstEqualsSign)
{
    EXPECT_EQ(SplitAssignment("EN=a=b", "name"), std::make_pair(std::string("EN"), std::string("a=b")));
    EXPECT_EQ(SplitAssignment("EN=", "name"), std::make_pair(std::string("EN"), std::string()));
    for (const char *bad : {"EN", "=text", ""}) {
        try {
            SplitAssignment(bad, "name");
            ADD_FAILURE() << bad;
        } catch (const CommandError &error) {
            EXPECT_EQ(error.Status(), ExitUsage);
            EXPECT_THAT(error.Message(), HasSubstr("--name"));
        }
    }
}

TEST(CommandLine, HelpListsTheOptionsAligned)
{
    const std::string help = CommandHelp(kRegisterCommand);
    EXPECT_THAT(help, HasSubstr("usage: zrpb register PLUGIN CATEGORY [OPTIONS]\n"));
    EXPECT_THAT(help, HasSubstr("  --company TEXT   the company\n"));
    EXPECT_THAT(help, HasSubstr("  --name KEY=TEXT  a name (repeatable)\n"));
    EXPECT_THAT(help, HasSubstr("  --recurse        deeper\n"));
}

} // namespace
} // namespace zrpb
