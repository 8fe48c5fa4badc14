// The modules of one plugin vendor, installed and uninstalled by name as a vendor's installer
// does: "install --module" runs only the files given, through the same worker and records as a
// folder's installation; "uninstall" runs DllInstall(FALSE) in a worker, removes what the
// module's record lists and no other record registers, and forgets the record.
#include "tool_workspace.h"

#include <fstream>

namespace e2e {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class VendorModulesTest : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        RegisterServers();
        fs::create_directories(Folder());
    }
    fs::path Folder() const { return Workspace() / "vendor"; }
    std::string Module(const std::string &name) const { return PathText(Folder() / (name + E2E_MODULE_SUFFIX)); }
    void Put(const fs::path &source, const std::string &name) const
    {
        std::ifstream in(source, std::ios::binary);
        std::ofstream(Folder() / (name + E2E_MODULE_SUFFIX), std::ios::binary | std::ios::trunc) << in.rdbuf();
    }
    fs::path Example(const char *name) const { return Plugins() / (std::string(name) + E2E_MODULE_SUFFIX); }
    // An empty category is reported on standard error.
    std::string Listed() const { return Run({"list", Decoders}).out; }
    // The paths of the module records, from zrpb modules --json.
    std::vector<std::string> Recorded() const
    {
        std::vector<std::string> paths;
        const boost::property_tree::ptree json = ParseJson(Succeed({"modules", "--json"}).out);
        for (const auto &module : json.get_child("modules"))
            paths.push_back(module.second.get<std::string>("path"));
        return paths;
    }
};

TEST_F(VendorModulesTest, InstallModuleRunsOnlyTheFilesGivenAndKeepsTheirRecords)
{
    Put(Example("wav_decoder"), "wav");
    Put(Example("mp3_decoder"), "mp3");
    EXPECT_EQ(Succeed({"install", "--module", Module("wav")}).out, "1 module: 1 installed\n");
    EXPECT_THAT(Listed(), AllOf(HasSubstr(WavDecoder), Not(HasSubstr(Mp3Decoder))));
    EXPECT_THAT(Recorded(), ElementsAre(Module("wav")));
    // Nothing to do is a success.
    EXPECT_EQ(Succeed({"install", "--module", Module("wav")}).out, "1 module: 0 installed, 1 unchanged\n");

    const ToolRun missing = Run({"install", "--module", Module("wav"), Module("gone")});
    EXPECT_EQ(missing.status, 1) << missing;
    EXPECT_THAT(missing.err, HasSubstr(Module("gone") + ": the module does not exist"));
    const ToolRun folder = Run({"install", "--module", PathText(Folder())});
    EXPECT_EQ(folder.status, 1) << folder;
    EXPECT_THAT(folder.err, HasSubstr("a folder, not a module file"));
    EXPECT_EQ(Run({"install", "--module", Module("wav"), "--recurse"}).status, 2);
    EXPECT_EQ(Run({"install", PathText(Folder()), PathText(Folder())}).status, 2);
}

TEST_F(VendorModulesTest, UninstallRemovesWhatTheRecordListsButWhatAnotherRecordRegisters)
{
    // Two copies of one module register the same plugin; mp3's plugin is its own.
    Put(Example("wav_decoder"), "wav1");
    Put(Example("wav_decoder"), "wav2");
    Put(Example("mp3_decoder"), "mp3");
    EXPECT_EQ(Succeed({"install", "--module", Module("wav1"), Module("wav2"), Module("mp3")}).out, "3 modules: 3 installed\n");
    // Files already gone are not loaded: their records alone tell what goes.
    fs::remove(Folder() / (std::string("wav1") + E2E_MODULE_SUFFIX));
    fs::remove(Folder() / (std::string("mp3") + E2E_MODULE_SUFFIX));
    EXPECT_EQ(Succeed({"uninstall", Module("wav1"), Module("mp3")}).out,
              Module("wav1") + ": uninstalled, 0 registrations of its record removed\n" + Module("mp3") +
                  ": uninstalled, 1 registration of its record removed\n");
    EXPECT_THAT(Listed(), AllOf(HasSubstr(WavDecoder), Not(HasSubstr(Mp3Decoder))));
    EXPECT_THAT(Recorded(), ElementsAre(Module("wav2")));

    // The module's own DllInstall(FALSE) removes its plugin; the record goes after it.
    EXPECT_EQ(Succeed({"uninstall", Module("wav2")}).out, Module("wav2") + ": uninstalled, 0 registrations of its record removed\n");
    EXPECT_THAT(Listed(), Not(HasSubstr(WavDecoder)));
    EXPECT_THAT(Recorded(), IsEmpty());

    // Nothing left to do is a success.
    EXPECT_EQ(Succeed({"uninstall", Module("wav2")}).out, Module("wav2") + ": uninstalled; it had no record\n");
    EXPECT_EQ(Succeed({"uninstall", Module("mp3")}).out, Module("mp3") + ": nothing to uninstall\n");
}

TEST_F(VendorModulesTest, AModuleThatCrashesInItsUninstallIsReportedAndItsRecordStillGoes)
{
    Put(Example("wav_decoder"), "wav");
    Put(TestModule("e2e_crashing"), "bad");
    EXPECT_EQ(Run({"install", "--module", Module("wav"), Module("bad")}).status, 1);
    const ToolRun run = Run({"uninstall", Module("bad"), Module("wav")});
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_THAT(run.err, HasSubstr("zrpb uninstall: " + Module("bad") + ": crashed"));
    EXPECT_THAT(Listed(), Not(HasSubstr(WavDecoder)));
    EXPECT_THAT(Recorded(), IsEmpty());
}

} // namespace
} // namespace e2e
