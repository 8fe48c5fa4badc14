// What the tool's installations remember of their modules: unchanged modules are not loaded
// again, modules that were not installed stay quarantined until their files change, a changed
// module's dropped plugin goes, and a lost or damaged record costs a full installation.
#include "tool_workspace.h"

#include <fstream>
#include <map>

namespace e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

class RecordsTest : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        RegisterServers();
        fs::create_directories(Folder());
    }
    fs::path Folder() const { return Workspace() / "modules"; }
    fs::path Module(const std::string &name) const { return Folder() / (name + E2E_MODULE_SUFFIX); }
    // Writes source's bytes at the module's place, as an update of the module would (a copy
    // would keep the source's time on Windows).
    void Put(const fs::path &source, const std::string &name) const
    {
        std::ifstream in(source, std::ios::binary);
        std::ofstream(Module(name), std::ios::binary | std::ios::trunc) << in.rdbuf();
    }
    fs::path Example(const char *name) const { return Plugins() / (std::string(name) + E2E_MODULE_SUFFIX); }
    fs::path RecordFile() const { return Workspace() / "ZRPluginBase.cfg.modules"; }
    ToolRun Install(std::vector<std::string> options = {}) const
    {
        options.insert(options.begin(), {"install", PathText(Folder())});
        return Run(options);
    }
};

TEST_F(RecordsTest, ASecondRunLoadsNoUnchangedModuleAndForceLoadsThemAll)
{
    Put(Example("wav_decoder"), "wav");
    Put(Example("mp3_decoder"), "mp3");
    EXPECT_EQ(Install().out, "2 modules: 2 installed\n");
    EXPECT_EQ(Install().out, "2 modules: 0 installed, 2 unchanged\n");
    // A touched file with the same bytes is unchanged too.
    fs::last_write_time(Module("wav"), fs::last_write_time(Module("wav")) + std::chrono::hours(1));
    EXPECT_EQ(Install().out, "2 modules: 0 installed, 2 unchanged\n");
    EXPECT_EQ(Install({"--force"}).out, "2 modules: 2 installed\n");
}

TEST_F(RecordsTest, AModuleThatFailedStaysQuarantinedUntilItsFileChanges)
{
    Put(Example("wav_decoder"), "wav");
    Put(TestModule("e2e_crashing"), "bad");
    const ToolRun first = Install();
    EXPECT_EQ(first.status, 1) << first;
    EXPECT_EQ(first.out, "2 modules: 1 installed, 1 failed\n") << first;

    // Not loaded again: nothing crashes, nothing is reported but the count.
    const ToolRun second = Install();
    EXPECT_EQ(second.status, 0) << second;
    EXPECT_EQ(second.out, "2 modules: 0 installed, 1 unchanged, 1 quarantined\n") << second;
    EXPECT_EQ(second.err, "") << second;
    const ToolRun retried = Install({"--retry"});
    EXPECT_EQ(retried.out, "2 modules: 0 installed, 1 unchanged, 1 failed\n") << retried;

    // A new version of the module ends its quarantine.
    Put(Example("mp3_decoder"), "bad");
    EXPECT_EQ(Install().out, "2 modules: 1 installed, 1 unchanged\n");
    EXPECT_THAT(Lines(Succeed({"list", Decoders}).out), ::testing::Contains(HasSubstr(Mp3Decoder)));
}

TEST_F(RecordsTest, AChangedModulesDroppedPluginLosesItsRegistration)
{
    Put(Example("wav_decoder"), "decoder");
    Succeed({"install", PathText(Folder())});
    // The module's next version describes another plugin, and no longer the first.
    Put(Example("mp3_decoder"), "decoder");
    EXPECT_EQ(Succeed({"install", PathText(Folder())}).out, "1 module: 1 installed\n");
    const std::vector<std::string> listed = Lines(Succeed({"list", Decoders}).out);
    EXPECT_THAT(listed, ::testing::Contains(HasSubstr(Mp3Decoder)));
    EXPECT_THAT(listed, ::testing::Not(::testing::Contains(HasSubstr(WavDecoder))));
}

TEST_F(RecordsTest, APluginThatAnotherModulesRecordListsStaysWhenAChangedModuleDropsIt)
{
    // Two modules register the same plugin; the first one's next version no longer does.
    Put(Example("wav_decoder"), "one");
    Put(Example("wav_decoder"), "two");
    Succeed({"install", PathText(Folder())});
    Put(Example("mp3_decoder"), "one");
    for (const char *jobs : {"1", "2"}) {
        const ToolRun tool = Succeed({"install", PathText(Folder()), "--jobs", jobs, "--force"});
        EXPECT_EQ(tool.out, "2 modules: 2 installed\n") << tool;
        const std::vector<std::string> listed = Lines(Succeed({"list", Decoders}).out);
        EXPECT_THAT(listed, ::testing::Contains(HasSubstr(Mp3Decoder)));
        EXPECT_THAT(listed, ::testing::Contains(HasSubstr(WavDecoder))) << "two's record still lists it";
    }
    // Once no record lists it, it goes.
    Put(Example("mp3_decoder"), "two");
    Succeed({"install", PathText(Folder())});
    EXPECT_THAT(Lines(Succeed({"list", Decoders}).out), ::testing::Not(::testing::Contains(HasSubstr(WavDecoder))));
}

TEST_F(RecordsTest, ALostOrDamagedRecordFileCostsAFullInstallationAndNoRegistration)
{
    Put(Example("wav_decoder"), "wav");
    Put(Example("mp3_decoder"), "mp3");
    Succeed({"install", PathText(Folder())});
    const std::string listed = Succeed({"list", Decoders}).out;

    fs::remove(RecordFile());
    EXPECT_EQ(Install().out, "2 modules: 2 installed\n");
    EXPECT_EQ(Succeed({"list", Decoders}).out, listed);

    std::ofstream(RecordFile(), std::ios::binary | std::ios::app) << "module\tcut off";
    EXPECT_EQ(Install().out, "2 modules: 2 installed\n");
    EXPECT_EQ(Succeed({"list", Decoders}).out, listed);
    EXPECT_TRUE(fs::exists(Workspace() / "ZRPluginBase.cfg.modules.bad"));
    EXPECT_EQ(Install().out, "2 modules: 0 installed, 2 unchanged\n");
}

} // namespace
} // namespace e2e

namespace e2e {
namespace {

TEST_F(RecordsTest, ModulesListsEachRecordWithItsState)
{
    Put(Example("wav_decoder"), "wav");
    Put(TestModule("e2e_failing"), "failing");
    Put(Example("mp3_decoder"), "mp3");
    Run({"install", PathText(Folder())});
    fs::remove(Module("mp3"));
    std::ofstream(Module("wav"), std::ios::binary | std::ios::app) << "changed";

    const boost::property_tree::ptree json = ParseJson(Succeed({"modules", "--json"}).out);
    std::map<std::string, std::string> states;
    for (const auto &module : json.get_child("modules"))
        states[module.second.get<std::string>("path")] = module.second.get<std::string>("state");
    EXPECT_EQ(states, (std::map<std::string, std::string>{{PathText(Module("wav")), "changed"},
                                                          {PathText(Module("failing")), "quarantined"},
                                                          {PathText(Module("mp3")), "gone"}}));
    const std::string text = Succeed({"modules"}).out;
    EXPECT_THAT(text, HasSubstr(PathText(Module("failing")) + ": DllInstall returned 0x80070005"));
    EXPECT_THAT(text, HasSubstr("    " + Mp3Decoder + " in category " + Decoders + "\n"));
}

TEST_F(RecordsTest, CheckReportsPluginsOfGoneModulesAndPruneRemovesThemInOneWrite)
{
    Put(Example("wav_decoder"), "wav");
    Put(Example("mp3_decoder"), "mp3");
    Succeed({"install", PathText(Folder())});
    EXPECT_EQ(Succeed({"check"}).out, PathText(Catalogue()) + ": no findings\n");
    fs::remove(Module("mp3"));

    const ToolRun check = Run({"check"});
    EXPECT_EQ(check.status, 1) << check;
    EXPECT_THAT(check.out, HasSubstr(Mp3Decoder + " in category " + Decoders + ": its module " + PathText(Module("mp3")) + " is gone"));
    const ToolRun dry = Succeed({"prune", "--dry-run"});
    EXPECT_THAT(Lines(dry.out), ElementsAre(HasSubstr("would remove " + Mp3Decoder), "1 plugin would be removed"));
    EXPECT_THAT(Lines(Succeed({"list", Decoders}).out), ::testing::Contains(HasSubstr(Mp3Decoder)));

    EXPECT_THAT(Lines(Succeed({"prune"}).out), ElementsAre(HasSubstr("removed " + Mp3Decoder), "1 plugin removed"));
    const std::vector<std::string> listed = Lines(Succeed({"list", Decoders}).out);
    EXPECT_THAT(listed, ::testing::Not(::testing::Contains(HasSubstr(Mp3Decoder))));
    EXPECT_THAT(listed, ::testing::Contains(HasSubstr(WavDecoder)));
    EXPECT_EQ(Succeed({"check"}).out, PathText(Catalogue()) + ": no findings\n");
    EXPECT_EQ(Succeed({"prune"}).out, "0 plugins removed\n");
}

TEST_F(RecordsTest, PruneRemovesNothingOfAFolderThatIsMissingOrEmptyAndCheckReportsIt)
{
    Put(Example("wav_decoder"), "wav");
    Succeed({"install", PathText(Folder())});
    // As an unmounted volume looks: the folder itself is not there, or a mount point with
    // nothing mounted on it is.
    const fs::path aside = Workspace() / "elsewhere";
    for (const bool empty : {false, true}) {
        fs::rename(Folder(), aside);
        if (empty) fs::create_directories(Folder());
        const ToolRun prune = Run({"prune"});
        EXPECT_EQ(prune.status, 1) << prune;
        EXPECT_THAT(prune.err, HasSubstr(PathText(Folder()) + ": the folder is missing, empty or cannot be read"));
        EXPECT_EQ(prune.out, "0 plugins removed\n");
        EXPECT_THAT(Lines(Succeed({"list", Decoders}).out), ::testing::Contains(HasSubstr(WavDecoder)));
        EXPECT_THAT(Run({"check"}).out, HasSubstr("module folder " + PathText(Folder()) + ": missing, empty or unreadable"))
            << "empty: " << empty;
        fs::remove_all(Folder());
        fs::rename(aside, Folder());
    }
}

TEST_F(RecordsTest, CheckClassesReportsPluginsWithoutAServerForTheirClass)
{
    // The example plugin registers its class as it installs; one registered by hand has none.
    Put(Example("wav_decoder"), "wav");
    Succeed({"install", PathText(Folder())});
    const std::string byHand = "{0B1E8D2C-5A64-4F3B-9D21-7C0E6A4B3F10}";
    Succeed({"register", byHand, Decoders, "--name", "EN=By Hand"});
    const ToolRun check = Run({"check", "--classes"});
    EXPECT_EQ(check.status, 1) << check;
    EXPECT_THAT(check.out, HasSubstr("plugin " + byHand + " in category " + Decoders +
                                     ": no in-process server is registered for its class"));
    EXPECT_THAT(check.out, Not(HasSubstr(WavDecoder)));
}

} // namespace
} // namespace e2e
