// The descriptions that the modules of one installation commit are collected and written
// together: all of them reach the file by the time the call returns, in fewer writes than
// there are modules, without losing what others wrote, and a process that dies on the way
// leaves a whole file.
#include "install_fixture.h"
#include "service_environment.h"

#include "modules/install_record.h"
#include "modules/lean_plugin.h"
#include "modules/peer_category.h"
#include "registration/plugin_key.h"
#include "store/catalogue_file.h"
#include "install/installation_scope.h"
#include "store/registry_store.h"
#include "store/xml_document.h"
#include "store/xml_parser.h"

#include "kit/text_conversion.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <list>
#include <thread>

namespace install_test {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

constexpr DWORD ErrorAccessDenied = 5;

std::string ReadBytes(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Sets a variable of the process environment, which the modules and child processes read;
// an empty value takes it away again.
class EnvironmentSetting {
public:
    EnvironmentSetting(const char *name, const std::string &value) : m_name(name) { Set(value); }
    EnvironmentSetting(const EnvironmentSetting &) = delete;
    EnvironmentSetting &operator=(const EnvironmentSetting &) = delete;
    ~EnvironmentSetting() { Set(""); }

private:
    void Set(const std::string &value)
    {
        // putenv keeps the string itself, and the environment still points at the last one
        // after this setting goes: a freed one would turn into whatever is allocated there
        // next, stale variables among it. So every text given to putenv stays for the process.
        static std::list<std::string> kept;
        kept.push_back(m_name + "=" + value);
        putenv(kept.back().data());
    }

    std::string m_name;
};

class CollectedChangesTest : public InstallTreeTest {
protected:
    // Copies of the lean module named lean-00.dll, lean-01.dll, ... at the top of the tree.
    std::vector<std::string> PlaceLeanModules(int count, const std::string &folder = "") const
    {
        std::vector<std::string> plugins;
        for (int i = 0; i < count; ++i) {
            const std::string name = "lean-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".dll";
            Place(LEAN_MODULE, folder + name);
            plugins.push_back(GuidText(LeanPluginId(name)));
        }
        return plugins;
    }

    HRESULT Install() const
    {
        return NewInstallationHelper()->InstallPluginsEx(kit::BString(TreeText()).Get(), nullptr, VARIANT_FALSE, 0);
    }

    // What the file holds, read by a process that has seen nothing yet.
    static std::vector<std::string> PluginsInFile(REFGUID category)
    {
        ReleaseRegistryCache();
        return PluginsOf(category);
    }

    static void CommitOutside(REFCLSID plugin, REFGUID category)
    {
        kit::ComPtr<IZRPBPluginRegistration> registration;
        ASSERT_EQ(NewService()->CreatePluginRegistration(plugin, category, &registration), S_OK);
        ASSERT_EQ(registration->SetProduct(kit::BString(OLESTR("Outside")).Get()), S_OK);
        ASSERT_EQ(registration->Commit(), S_OK);
    }

    // The installation host in a process of its own, on a tree of this test and the test's
    // catalogue. The paths must hold no blanks (see trace_test.cpp).
    int RunHost(const fs::path &tree) const
    {
        const std::string command = (ProgramFolder() / HOST_PROGRAM).string() + " " + tree.string() + " null 0 0 " +
                                    m_catalogue.string() + " >" + (m_root / "host-out.txt").string() + " 2>" +
                                    (m_root / "host-err.txt").string();
        return std::system(command.c_str());
    }

    // The "lean|<file>" records in order, as file names.
    std::vector<std::string> LeanRecords() const
    {
        std::vector<std::string> names;
        for (const std::string &line : RecordLines())
            if (line.rfind("lean|", 0) == 0) names.push_back(line.substr(5));
        return names;
    }
};

TEST_F(CollectedChangesTest, EveryModuleIsInTheFileWhenTheCallReturnsInFewerWritesThanModules)
{
    const std::vector<std::string> plugins = PlaceLeanModules(12);
    const unsigned long writesBefore = CatalogueReplacementsForTesting();

    ASSERT_EQ(Install(), S_OK);

    const unsigned long writes = CatalogueReplacementsForTesting() - writesBefore;
    EXPECT_GE(writes, 1u);
    EXPECT_LT(writes, plugins.size());
    EXPECT_THAT(PluginsInFile(CATID_Lean), UnorderedElementsAreArray(plugins));
}

// The collection itself, without an installation around it: a removal is collected like a
// commit, readers of this process see both at once, and the file sees them at Finish.
TEST_F(CollectedChangesTest, CommitsAndRemovalsInACollectionAreSeenAtOnceAndWrittenTogether)
{
    const GUID kept = PEER_ONE_CLSID, removed = PEER_TWO_CLSID;
    CommitOutside(removed, CATID_Peers);
    const std::string before = ReadBytes(m_catalogue);
    const unsigned long writesBefore = CatalogueReplacementsForTesting();
    {
        install::InstallationScope changes;
        CommitOutside(kept, CATID_Peers);
        EXPECT_EQ(NewService()->RemovePluginRegistration(removed, CATID_Peers), S_OK);
        EXPECT_EQ(NewService()->RemovePluginRegistration(removed, CATID_Peers), S_FALSE) << "already removed";
        EXPECT_THAT(PluginsOf(CATID_Peers), UnorderedElementsAre(GuidText(kept)));
        EXPECT_EQ(ReadBytes(m_catalogue), before);

        EXPECT_EQ(changes.Finish(), S_OK);
    }
    EXPECT_EQ(CatalogueReplacementsForTesting() - writesBefore, 1u);
    EXPECT_THAT(PluginsInFile(CATID_Peers), UnorderedElementsAre(GuidText(kept)));
    // Outside the collection a commit is written before it returns again.
    CommitOutside(removed, CATID_Peers);
    EXPECT_THAT(PluginsInFile(CATID_Peers), UnorderedElementsAre(GuidText(kept), GuidText(removed)));
}

// What the installation's own caller commits outside any module (an import) is written once,
// when the installation ends, however long it takes: stopped half-way, it has left the file as
// it was.
TEST_F(CollectedChangesTest, CommitsOutsideAModuleAreWrittenOnceWhenTheInstallationEnds)
{
    const std::string before = ReadBytes(m_catalogue);
    const unsigned long writesBefore = CatalogueReplacementsForTesting();
    {
        install::InstallationScope changes;
        CommitOutside(PEER_ONE_CLSID, CATID_Peers);
        std::this_thread::sleep_for(install::CollectedChangesWriteInterval + std::chrono::milliseconds(50));
        CommitOutside(PEER_TWO_CLSID, CATID_Peers);
        EXPECT_EQ(ReadBytes(m_catalogue), before) << "nothing written before the end";
        EXPECT_EQ(CatalogueReplacementsForTesting(), writesBefore);
        EXPECT_EQ(changes.Finish(), S_OK);
    }
    EXPECT_EQ(CatalogueReplacementsForTesting() - writesBefore, 1u);
    EXPECT_THAT(PluginsInFile(CATID_Peers), UnorderedElementsAre(GuidText(PEER_ONE_CLSID), GuidText(PEER_TWO_CLSID)));
}

// A reader's handle points into the version of the catalogue it opened; writing the collected
// changes must change a copy of that version, never the version itself.
TEST_F(CollectedChangesTest, WritingTheCollectionLeavesTheVersionThatReadersHoldAlone)
{
    const GUID plugin = PEER_ONE_CLSID;
    install::InstallationScope changes;
    CommitOutside(plugin, CATID_Peers);
    CXmlRegistry key;
    ASSERT_EQ(OpenPluginKey(plugin, CATID_Peers, KEY_READ, key), S_OK);
    const TiXmlElement *element = key.Element();

    EXPECT_EQ(changes.Finish(), S_OK);

    EXPECT_EQ(key.Element(), element);
    kit::WString product;
    EXPECT_EQ(key.QueryValue(OLESTR("Product"), product), S_OK);
    EXPECT_EQ(kit::ToUtf8(product), "Outside");
}

// The final write meets the writer lock of another process and the file as that process left
// it: both processes' descriptions survive.
TEST_F(CollectedChangesTest, AnotherProcessCommittingDuringALongInstallationKeepsItsDescription)
{
    const GUID outside = PEER_ONE_CLSID;
    CommitOutside(outside, CATID_Peers);
    const std::vector<std::string> plugins = PlaceLeanModules(3, "own/");
    Place(PEER_TWO_MODULE, "other/peer-two.dll");
    const fs::path go = m_root / "go";
    const EnvironmentSetting waitAt(LeanWaitAtVariable, "2");
    const EnvironmentSetting waitFor(LeanWaitForVariable, go.string());

    HRESULT installed = E_UNEXPECTED;
    std::thread installation([&] {
        const kit::Apartment apartment = kit::EnterApartment(COINIT_MULTITHREADED);
        installed = NewInstallationHelper()->InstallPluginsEx(kit::BString(FromPath(Tree() / "own")).Get(), nullptr,
                                                              VARIANT_FALSE, 0);
    });
    // The second lean module has committed and now waits for the go.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (LeanRecords().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(LeanRecords().size(), 2u);
    EXPECT_EQ(RunHost(Tree() / "other"), 0);
    std::ofstream(go, std::ios::binary) << "go";
    installation.join();

    EXPECT_EQ(installed, S_OK);
    EXPECT_THAT(PluginsInFile(CATID_Lean), UnorderedElementsAreArray(plugins));
    EXPECT_THAT(PluginsInFile(CATID_Peers), UnorderedElementsAre(GuidText(outside), GuidText(PEER_TWO_CLSID)));
}

TEST_F(CollectedChangesTest, AFailedFinalWriteIsTheResultAndLeavesTheOldFile)
{
    CommitOutside(PEER_ONE_CLSID, CATID_Peers);
    const std::string before = ReadBytes(m_catalogue);
    PlaceLeanModules(3);

    InjectCatalogueWriteFaultForTesting(CatalogueWriteStep::Replace, ErrorAccessDenied);
    const HRESULT hr = Install();
    InjectCatalogueWriteFaultForTesting(CatalogueWriteStep::Replace, 0);

    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ErrorAccessDenied));
    EXPECT_EQ(ReadBytes(m_catalogue), before);
    // Nor does this process go on reading descriptions that are in no file.
    EXPECT_THAT(PluginsOf(CATID_Lean), IsEmpty());
    EXPECT_THAT(PluginsOf(CATID_Peers), UnorderedElementsAre(GuidText(PEER_ONE_CLSID)));
}

// The host process ends abruptly in the fifth module's DllInstall. The third module paused past
// the write interval, so the first three had been written by then.
TEST_F(CollectedChangesTest, AProcessThatDiesMidInstallationLeavesAWholeFileWithWhatWasWritten)
{
    CommitOutside(PEER_ONE_CLSID, CATID_Peers);
    PlaceLeanModules(6);
    {
        const EnvironmentSetting pause(LeanPauseAtVariable, "3");
        const EnvironmentSetting exitAt(LeanExitAtVariable, "5");
        EXPECT_NE(RunHost(Tree()), 0) << "the host should have died";
    }
    const std::vector<std::string> installed = LeanRecords();
    ASSERT_EQ(installed.size(), 5u);

    TiXmlDocument parsed;
    EXPECT_TRUE(ParseXmlDocument(ReadBytes(m_catalogue), parsed));
    EXPECT_FALSE(fs::exists(ToPath(CXmlRegistry::CXmlDocument::MalformedCopyPath(FromPath(m_catalogue)))));
    EXPECT_THAT(PluginsInFile(CATID_Peers), Contains(GuidText(PEER_ONE_CLSID)));
    std::vector<std::string> written;
    for (size_t i = 0; i < 3; ++i) written.push_back(GuidText(LeanPluginId(installed[i])));
    EXPECT_THAT(PluginsInFile(CATID_Lean), IsSupersetOf(written));
}

} // namespace
} // namespace install_test
