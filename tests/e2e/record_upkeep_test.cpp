// The module records kept true to the catalogue by what else changes it: a plugin removed by
// the tool leaves the records that listed it, and a host's bulk installation, which removes
// nothing, keeps a changed module's dropped plugin in its record while it stays registered.
#include "tool_workspace.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace e2e {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

std::string Bytes(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void PutBytes(const fs::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The records' lines without the end line (its checksum follows the rest) and the time each
// module line holds (the sixth field).
std::vector<std::string> RecordLines(const std::string &bytes)
{
    std::vector<std::string> lines;
    for (std::string line : Lines(bytes)) {
        if (line.rfind("end\t", 0) == 0) continue;
        if (line.rfind("module\t", 0) == 0) {
            size_t at = 0;
            for (int field = 0; field < 5 && at != std::string::npos; ++field) at = line.find('\t', at + 1);
            const size_t next = at == std::string::npos ? at : line.find('\t', at + 1);
            if (next != std::string::npos) line.erase(at, next - at);
        }
        lines.push_back(line);
    }
    return lines;
}

class RecordUpkeepTest : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        RegisterServers();
        fs::create_directories(Folder());
    }
    fs::path Folder() const { return Workspace() / "modules"; }
    // Writes the example's bytes at the module's place, as an update of the module would.
    void Put(const char *example, const std::string &name) const
    {
        PutBytes(Folder() / (name + E2E_MODULE_SUFFIX), Bytes(Plugins() / (std::string(example) + E2E_MODULE_SUFFIX)));
    }
    fs::path RecordFile() const { return fs::path(Catalogue()) += ".modules"; }
    std::string PluginLine(const std::string &plugin) const { return "    " + plugin + " in category " + Decoders + "\n"; }
};

TEST_F(RecordUpkeepTest, ARemovedPluginLeavesTheRecordsThatListedItAndTheCatalogueAsWithoutThem)
{
    Put("wav_decoder", "wav");
    Put("mp3_decoder", "mp3");
    Succeed({"install", PathText(Folder())});
    const std::string catalogue = Bytes(Catalogue());
    const std::string records = Bytes(RecordFile());

    // What the removal makes of the catalogue where no records are.
    fs::remove(RecordFile());
    Succeed({"remove", WavDecoder, Decoders});
    const std::string removedWithoutRecords = Bytes(Catalogue());
    EXPECT_FALSE(fs::exists(RecordFile())) << "no records file is made for the removal";

    PutBytes(Catalogue(), catalogue);
    PutBytes(RecordFile(), records);
    EXPECT_EQ(Succeed({"remove", WavDecoder, Decoders}).out, "removed " + WavDecoder + " from category " + Decoders + "\n");
    EXPECT_EQ(Bytes(Catalogue()), removedWithoutRecords);
    const std::string modules = Succeed({"modules"}).out;
    EXPECT_THAT(modules, Not(HasSubstr(WavDecoder)));
    EXPECT_THAT(modules, HasSubstr(PluginLine(Mp3Decoder)));
    // Only the plugin's line is gone; every other line is as it was.
    std::vector<std::string> expected = RecordLines(records);
    const std::string wavLine = "plugin\t" + WavDecoder + "\t" + Decoders;
    ASSERT_THAT(expected, Contains(wavLine));
    expected.erase(std::find(expected.begin(), expected.end(), wavLine));
    EXPECT_EQ(RecordLines(Bytes(RecordFile())), expected);

    // A plugin no record lists leaves the records file's bytes alone.
    const std::string after = Bytes(RecordFile());
    Succeed({"register", VideoRenderer, Decoders, "--version", "1"});
    Succeed({"remove", VideoRenderer, Decoders});
    EXPECT_EQ(Bytes(RecordFile()), after);
    // The unchanged module is not run again for the plugin it no longer has.
    EXPECT_EQ(Succeed({"install", PathText(Folder())}).out, "2 modules: 0 installed, 2 unchanged\n");
    EXPECT_THAT(Succeed({"list", Decoders}).out, Not(HasSubstr(WavDecoder)));
}

TEST_F(RecordUpkeepTest, AHostInstallationKeepsAChangedModulesDroppedPluginInItsRecordForTheToolToDropLater)
{
    Put("wav_decoder", "decoder");
    Succeed({"install", PathText(Folder()), "--in-process"});
    // The module's next version describes another plugin, and no longer the first.
    Put("mp3_decoder", "decoder");
    Succeed({"install", PathText(Folder()), "--in-process"});
    const std::vector<std::string> listed = Lines(Succeed({"list", Decoders}).out);
    EXPECT_THAT(listed, Contains(HasSubstr(WavDecoder))) << "the host's installation removes nothing";
    const std::string modules = Succeed({"modules"}).out;
    EXPECT_THAT(modules, HasSubstr(PluginLine(WavDecoder))) << "still registered, so still the module's";
    EXPECT_THAT(modules, HasSubstr(PluginLine(Mp3Decoder)));

    // The tool's installation of the module's next version drops what it no longer registers.
    std::ofstream(Folder() / (std::string("decoder") + E2E_MODULE_SUFFIX), std::ios::binary | std::ios::app) << "next";
    EXPECT_EQ(Succeed({"install", PathText(Folder())}).out, "1 module: 1 installed\n");
    EXPECT_THAT(Succeed({"list", Decoders}).out, Not(HasSubstr(WavDecoder)));
    EXPECT_THAT(Succeed({"modules"}).out, Not(HasSubstr(WavDecoder)));
}

} // namespace
} // namespace e2e
