// The host example at work: it lists the example framework's categories, creates each plugin
// by its CLSID and calls it; a plugin registered by hand has no class, which the host reports
// before it goes on with the rest.
#include "tool_workspace.h"

#include "tools/zrpb/process.h"

#include <fstream>
#include <sstream>

namespace e2e {
namespace {

using ::testing::ElementsAre;

class HostExampleTest : public ToolTest {
protected:
    std::vector<std::string> RunHost() const
    {
        const fs::path output = Workspace() / "host-out.txt";
        const zrpb::ChildOutcome outcome =
            zrpb::RunChild((ProgramFolder() / E2E_HOST_RUNNER).string<WCHAR>(), {}, 120, {output.string<WCHAR>(), {}});
        EXPECT_EQ(outcome.ending, zrpb::ChildOutcome::Ending::Exited) << outcome.detail;
        EXPECT_EQ(outcome.code, 0u);
        std::ifstream file(output, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        std::string lines = text.str();
        std::erase(lines, '\r');
        return Lines(lines);
    }
};

TEST_F(HostExampleTest, CreatesEveryExamplePluginAndCallsIt)
{
    InstallExamples();
    // Every example plugin has its class registered by its module.
    EXPECT_EQ(Succeed({"check", "--classes"}).out, PathText(Catalogue()) + ": no findings\n");
    const std::string byHand = "{0B1E8D2C-5A64-4F3B-9D21-7C0E6A4B3F10}";
    // Sorted after the decoders that have an order: it comes between them and the renderer.
    Succeed({"register", byHand, Decoders, "--name", "EN=By Hand"});
    EXPECT_THAT(RunHost(),
                ElementsAre(WavDecoder + "  WAV Decoder: decodes wav, 176400 bytes into 44100 frames; seeks to 1500 ms",
                            Mp3Decoder + "  MP3 Decoder: decodes mp3 mp2, 176400 bytes into 423 frames; seeks to 1500 ms",
                            byHand + "  By Hand: no class", VideoRenderer + "  Video Renderer: rendered 25 frames"));
}

} // namespace
} // namespace e2e
