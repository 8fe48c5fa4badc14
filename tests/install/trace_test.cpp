// What only a separate host process shows: the trace bytes on its standard output, and the
// search of its own executable's folder when no folder is given.
#include "install_fixture.h"

#include "kit/text_conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace install_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct HostRun {
    std::string output; // the bytes of standard output
    std::string result; // the HRESULT that the host reports
};

std::string ReadFile(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string Quoteless(const fs::path &path)
{
    std::string text = path.string();
    // The shells of both platforms take these paths unquoted (a quoted program path and a
    // quoted redirection do not survive cmd's rules together), so they must have no blanks.
    EXPECT_EQ(text.find(' '), std::string::npos) << text;
    return text;
}

class TraceTest : public InstallTreeTest {
protected:
    HostRun RunHost(const fs::path &host, const std::string &arguments) const
    {
        const fs::path output = m_root / "stdout.txt";
        const fs::path errors = m_root / "stderr.txt";
        const std::string command =
            Quoteless(host) + " " + arguments + " >" + Quoteless(output) + " 2>" + Quoteless(errors);
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::string result = ReadFile(errors);
        result.erase(std::remove_if(result.begin(), result.end(), [](char c) { return c == '\r' || c == '\n'; }),
                     result.end());
        return {ReadFile(output), result};
    }
    HostRun RunHost(const std::string &arguments) const { return RunHost(ProgramFolder() / HOST_PROGRAM, arguments); }

    std::string TreeArgument() const { return Quoteless(Tree()); }

    // The full path of a tree entry as the trace prints it.
    std::string TracedPath(const char *name) const
    {
        return kit::ToUtf8(JoinedPath(TreeText(), kit::FromUtf8(name)));
    }
};

// What a line feed becomes on a text-mode stream of the platform's C run-time (CR LF on
// Windows), as standard output writes the trace's.
std::string TextModeLineFeed()
{
    const fs::path probe = fs::temp_directory_path() / ("zrpb-line-feed-" + std::to_string(GetCurrentProcessId()));
    if (FILE *file = std::fopen(probe.string().c_str(), "w")) {
        std::fputs("\n", file);
        std::fclose(file);
    }
    const std::string lineFeed = ReadFile(probe);
    fs::remove(probe);
    return lineFeed;
}

// Lines as the trace forms them: each file's steps after the line feed that starts its path.
// A text-mode line feed of CR LF leaves a CR at the end of each line but the last.
std::vector<std::string> TraceLines(const std::string &output)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while ((start = output.find('\n', start)) != std::string::npos) {
        size_t end = output.find('\n', start + 1);
        std::string line = output.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = start + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(TraceTest, FlagOnePrintsEachFilesStepsOnOneLine)
{
    Place(RECORDER_MODULE, "a-module.dll");
    Place(NO_ENTRY_MODULE, "b-no-entry.dll");
    PlaceText("c-notes.txt", "not a module\n");

    const HostRun run = RunHost(TreeArgument() + " null 0 1");

    EXPECT_EQ(run.result, "0x00000000");
    EXPECT_THAT(TraceLines(run.output), ElementsAre(TracedPath("a-module.dll") + " LL GPA DLLI FL",
                                                    TracedPath("b-no-entry.dll") + " LL FL",
                                                    TracedPath("c-notes.txt") + " LL"));
    EXPECT_THAT(RecordedModules(), ElementsAre("a-module.dll"));
}

TEST_F(TraceTest, OneModuleGivesExactlyALineFeedItsPathAndTheSteps)
{
    Place(RECORDER_MODULE, "only.dll");

    const std::string output = RunHost(TreeArgument() + " .dll 0 1").output;

    EXPECT_EQ(output, TextModeLineFeed() + TracedPath("only.dll") + " LL GPA DLLI FL");
}

TEST_F(TraceTest, OtherFlagBitsPrintNothing)
{
    Place(RECORDER_MODULE, "module.dll");
    for (const char *flags : {"0", "2"}) {
        SCOPED_TRACE(flags);
        fs::remove(m_record);
        const HostRun run = RunHost(TreeArgument() + " null 1 " + flags);
        EXPECT_EQ(run.result, "0x00000000");
        EXPECT_THAT(run.output, IsEmpty());
        EXPECT_THAT(RecordedModules(), ElementsAre("module.dll"));
    }
}

TEST_F(TraceTest, NoFolderSearchesTheHostExecutablesFolder)
{
    const fs::path host = Tree() / fs::path(HOST_PROGRAM).filename();
    fs::copy_file(ProgramFolder() / HOST_PROGRAM, host);
    Place(RECORDER_MODULE, "beside.dll");
    Place(RECORDER_MODULE, "sub.dll/below.dll");

    for (const char *folder : {"null", "empty"}) {
        SCOPED_TRACE(folder);
        fs::remove(m_record);
        EXPECT_EQ(RunHost(host, std::string(folder) + " .dll 1 0").result, "0x00000000");
        EXPECT_THAT(RecordedModules(), ElementsAre("beside.dll", "sub.dll/below.dll"));
    }
}

} // namespace
} // namespace install_test
