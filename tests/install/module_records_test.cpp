// The records that installations keep of their modules: every installation makes them, the
// host's InstallPlugins included, with each module's file stamp, hash, outcome and plugins.
#include "install_fixture.h"

#include "modules/lean_plugin.h"
#include "service_environment.h"
#include "kit/text_conversion.h"
#include "store/module_record_file.h"

#include <fstream>
#include <sstream>

namespace install_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ModuleRecordsTest : public InstallTreeTest {
protected:
    ModuleRecords Records() const
    {
        ModuleRecords records;
        EXPECT_EQ(ReadModuleRecords(FromPath(m_catalogue), records), S_OK);
        return records;
    }
    const ModuleRecord &RecordOf(const ModuleRecords &records, const char *name) const
    {
        static const ModuleRecord none;
        const ModuleRecord *record = records.Find(PathOf(name));
        EXPECT_NE(record, nullptr) << name;
        return record ? *record : none;
    }
    std::string PathOf(const char *name) const
    {
        return kit::ToUtf8(JoinedPath(TreeText(), kit::FromUtf8(name)));
    }
};

TEST_F(ModuleRecordsTest, TheHostsInstallationRecordsEveryModuleItTried)
{
    Place(LEAN_MODULE, "lean.dll");
    Place(FAILING_MODULE, "failing.dll");
    Place(NO_ENTRY_MODULE, "no-entry.dll");
    PlaceText("notes.txt", "not a module\n");
    const kit::BString folder(TreeText());
    ASSERT_EQ(NewInstallationHelper()->InstallPlugins(folder.Get(), nullptr, VARIANT_FALSE), S_OK);

    const ModuleRecords records = Records();
    EXPECT_EQ(records.modules.size(), 4u);
    const ModuleRecord &lean = RecordOf(records, "lean.dll");
    EXPECT_EQ(lean.outcome, ZRPBModuleInstalled);
    EXPECT_THAT(lean.plugins, ElementsAre(ModulePlugin{GuidText(LeanPluginId("lean.dll")), GuidText(CATID_Lean)}));
    std::ifstream file(Tree() / "lean.dll", std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    EXPECT_EQ(lean.size, bytes.str().size());
    EXPECT_EQ(lean.hash, Fnv1a(bytes.str()));
    EXPECT_NE(lean.when, 0u);

    const ModuleRecord &failing = RecordOf(records, "failing.dll");
    EXPECT_EQ(failing.outcome, ZRPBModuleEntryFailed);
    EXPECT_EQ(failing.code, E_FAIL);
    EXPECT_EQ(RecordOf(records, "no-entry.dll").outcome, ZRPBModuleNoEntryPoint);
    const ModuleRecord &text = RecordOf(records, "notes.txt");
    EXPECT_EQ(text.outcome, ZRPBModuleNotLoadable);
    EXPECT_NE(text.code, 0);
    EXPECT_THAT(text.plugins, IsEmpty());
}

TEST_F(ModuleRecordsTest, AnOutcomeSeenFromOutsideKeepsThePluginsOfTheLastInstallation)
{
    Place(LEAN_MODULE, "lean.dll");
    const kit::ComPtr<IZRPBRegistration> service = NewService();
    kit::ComPtr<IZRPBModuleInstallation> installation;
    ASSERT_EQ(service.QueryInterface(IID_IZRPBModuleInstallation, installation), S_OK);
    LONG outcome = -1, code = -1;
    VARIANT_BOOL written = VARIANT_FALSE;
    const kit::BString path(kit::FromUtf8(PathOf("lean.dll")));
    // Outside BeginInstallation a module is an installation of its own, written when it returns.
    ASSERT_EQ(installation->InstallModule(path.Get(), 0, &outcome, &code, &written), S_OK);
    EXPECT_EQ(outcome, ZRPBModuleInstalled);
    EXPECT_EQ(written, VARIANT_TRUE);

    ASSERT_EQ(installation->RecordModuleOutcome(path.Get(), ZRPBModuleCrashed, 11), S_OK);
    const ModuleRecords records = Records();
    const ModuleRecord &crashed = RecordOf(records, "lean.dll");
    EXPECT_EQ(crashed.outcome, ZRPBModuleCrashed);
    EXPECT_EQ(crashed.code, 11);
    EXPECT_EQ(crashed.plugins.size(), 1u);

    EXPECT_EQ(installation->ForgetModule(path.Get()), S_OK);
    EXPECT_EQ(installation->ForgetModule(path.Get()), S_FALSE);
    EXPECT_THAT(Records().modules, IsEmpty());
}

TEST_F(ModuleRecordsTest, AModuleRefusedForWhereItLiesKeepsTheReason)
{
    Place(LEAN_MODULE, "lean.dll");
    const kit::ComPtr<IZRPBRegistration> service = NewService();
    kit::ComPtr<IZRPBModuleInstallation2> installation;
    ASSERT_EQ(service.QueryInterface(IID_IZRPBModuleInstallation2, installation), S_OK);
    kit::ComPtr<IZRPBModuleInstallation> first;
    ASSERT_EQ(service.QueryInterface(IID_IZRPBModuleInstallation, first), S_OK);
    EXPECT_EQ(static_cast<IZRPBModuleInstallation *>(installation.Get()), first.Get()) << "one face for both";

    const kit::BString path(kit::FromUtf8(PathOf("lean.dll")));
    const kit::BString reason(kit::FromUtf8("untrusted location: " + PathOf("lean.dll") + " can be changed by every user"));
    ASSERT_EQ(installation->RecordModuleOutcomeWithReason(path.Get(), ZRPBModuleUntrusted, 0, reason.Get()), S_OK);
    const ModuleRecords records = Records();
    const ModuleRecord &untrusted = RecordOf(records, "lean.dll");
    EXPECT_EQ(untrusted.outcome, ZRPBModuleUntrusted);
    EXPECT_EQ(untrusted.reason, kit::ToUtf8(reason.Get()));

    const kit::BString empty(kit::FromUtf8(""));
    EXPECT_EQ(installation->RecordModuleOutcomeWithReason(path.Get(), ZRPBModuleUntrusted, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(installation->RecordModuleOutcomeWithReason(path.Get(), ZRPBModuleUntrusted, 0, empty.Get()), E_INVALIDARG);
    EXPECT_EQ(installation->RecordModuleOutcomeWithReason(path.Get(), ZRPBModuleUntrusted + 1, 0, reason.Get()),
              E_INVALIDARG);
    // An outcome without a reason replaces the record, reason and all.
    ASSERT_EQ(installation->RecordModuleOutcome(path.Get(), ZRPBModuleTimedOut, 30000), S_OK);
    EXPECT_EQ(RecordOf(Records(), "lean.dll").reason, "");
}

TEST_F(ModuleRecordsTest, ChangesHandedOverAreWrittenOnlyWhereTheyAreApplied)
{
    Place(LEAN_MODULE, "lean.dll");
    const kit::BString path(kit::FromUtf8(PathOf("lean.dll")));
    const kit::ComPtr<IZRPBRegistration> worker = NewService();
    kit::ComPtr<IZRPBModuleInstallation> workerInstallation;
    kit::ComPtr<IZRPBModuleHandOver> workerHandOver;
    ASSERT_EQ(worker.QueryInterface(IID_IZRPBModuleInstallation, workerInstallation), S_OK);
    ASSERT_EQ(worker.QueryInterface(IID_IZRPBModuleHandOver, workerHandOver), S_OK);
    LONG outcome = -1, code = -1;
    kit::BString changes;
    // Only within an installation.
    EXPECT_EQ(workerHandOver->RunModule(path.Get(), 0, &outcome, &code, &changes), E_UNEXPECTED);
    EXPECT_EQ(workerHandOver->ApplyModuleChanges(path.Get(), 0), E_UNEXPECTED);

    ASSERT_EQ(workerInstallation->BeginInstallation(), S_OK);
    ASSERT_EQ(workerHandOver->RunModule(path.Get(), 0, &outcome, &code, &changes), S_OK);
    EXPECT_EQ(outcome, ZRPBModuleInstalled);
    // The module sees its commit, the files do not, neither now nor when the installation ends.
    EXPECT_THAT(PluginsOf(CATID_Lean), ElementsAre(GuidText(LeanPluginId("lean.dll"))));
    EXPECT_EQ(workerHandOver->ApplyModuleChanges(changes.Get(), 0), E_UNEXPECTED) << "a worker applies nothing";
    ASSERT_EQ(workerInstallation->EndInstallation(), S_OK);
    EXPECT_FALSE(fs::exists(m_catalogue));
    EXPECT_THAT(Records().modules, IsEmpty());

    // Where they are applied, catalogue and record are written together.
    const kit::ComPtr<IZRPBRegistration> writer = NewService();
    kit::ComPtr<IZRPBModuleInstallation> installation;
    kit::ComPtr<IZRPBModuleHandOver> handOver;
    ASSERT_EQ(writer.QueryInterface(IID_IZRPBModuleInstallation, installation), S_OK);
    ASSERT_EQ(writer.QueryInterface(IID_IZRPBModuleHandOver, handOver), S_OK);
    ASSERT_EQ(installation->BeginInstallation(), S_OK);
    const kit::BString garbage(OLESTR("not changes"));
    EXPECT_EQ(handOver->ApplyModuleChanges(garbage.Get(), 0), E_INVALIDARG);
    ASSERT_EQ(handOver->ApplyModuleChanges(changes.Get(), 0), S_OK);
    ASSERT_EQ(installation->EndInstallation(), S_OK);
    EXPECT_THAT(PluginsOf(CATID_Lean), ElementsAre(GuidText(LeanPluginId("lean.dll"))));
    const ModuleRecords records = Records();
    EXPECT_EQ(RecordOf(records, "lean.dll").outcome, ZRPBModuleInstalled);
    EXPECT_EQ(RecordOf(records, "lean.dll").plugins.size(), 1u);
}

} // namespace
} // namespace install_test
