#include "kit/command_line.h"

#include <gtest/gtest.h>

namespace {

kit::WString W(const char *ascii) { return kit::WString(ascii, ascii + std::char_traits<char>::length(ascii)); }

struct QuotingCase {
    const char *argument;
    const char *word;
};

TEST(QuotedArgument, QuotesOnlyWhatTheRunTimeWouldSplitAndEscapesQuotesAndTheirBackslashes)
{
    const QuotingCase cases[] = {
        {"plain", "plain"},
        {"C:\\a\\b", "C:\\a\\b"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"folder with blank\\", "\"folder with blank\\\\\""},
        {"a\\\\b c", "\"a\\\\b c\""},
    };
    for (const QuotingCase &c : cases)
        EXPECT_EQ(kit::QuotedArgument(W(c.argument)), W(c.word)) << "case " << (&c - cases);
}

TEST(CommandLine, JoinsTheProgramAndTheQuotedArgumentsWithBlanks)
{
    EXPECT_EQ(kit::CommandLine(W("C:\\my tools\\zrpb.exe"), {"list", "two words", ""}),
              W("\"C:\\my tools\\zrpb.exe\" list \"two words\" \"\""));
    EXPECT_EQ(kit::CommandLine(W("worker"), {}), W("worker"));
}

} // namespace
