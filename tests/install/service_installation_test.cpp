// Installations whose modules talk to the registration service: what one module commits is
// seen by the next, and the example plugins describe themselves and go again.
#include "install_fixture.h"
#include "service_environment.h"

#include "examples/plugins/media_categories.h"
#include "kit/handles.h"
#include "kit/text_conversion.h"
#include "modules/install_record.h"
#include "modules/peer_category.h"
#include "store/catalogue_file.h"

#include <fstream>
#include <iterator>

namespace install_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

std::string Utf8(BSTR text) { return text ? kit::ToUtf8(kit::WString(text, SysStringLen(text))) : std::string(); }

class ServiceInstallationTest : public InstallTreeTest {
protected:
    HRESULT InstallFolder(const fs::path &folder)
    {
        return NewInstallationHelper()->InstallPluginsEx(kit::BString(FromPath(folder)).Get(), nullptr, VARIANT_FALSE,
                                                         0);
    }

    std::string CatalogueText() const
    {
        std::ifstream file(m_catalogue, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
};

TEST_F(ServiceInstallationTest, AModuleSeesWhatAnEarlierModuleOfTheSameInstallationCommitted)
{
    Place(PEER_ONE_MODULE, "peer-one.dll");
    Place(PEER_TWO_MODULE, "peer-two.dll");
    const std::string one = GuidText(PEER_ONE_CLSID);
    const std::string two = GuidText(PEER_TWO_CLSID);
    // Look at the empty category first, so that the process holds a snapshot of the
    // catalogue from before the installation.
    EXPECT_THAT(PluginsOf(CATID_Peers), IsEmpty());

    const unsigned long writesBefore = CatalogueReplacementsForTesting();
    ASSERT_EQ(InstallFolder(Tree()), S_OK);
    // One write of the catalogue for both (the second module listed what the first had
    // committed before it reached the file), and one of the module records after it.
    EXPECT_EQ(CatalogueReplacementsForTesting() - writesBefore, 2u);

    // Each line: "peer", the module's plugin, and what it listed before committing it. The
    // file search decides which runs first; the second must list the first.
    const std::vector<std::string> lines = RecordLines();
    ASSERT_EQ(lines.size(), 2u);
    const std::string first = lines[0].substr(5, 38);
    const std::string second = first == one ? two : one;
    EXPECT_EQ(lines[0], "peer|" + first + "|");
    EXPECT_EQ(lines[1], "peer|" + second + "|" + first);
    EXPECT_THAT(PluginsOf(CATID_Peers), UnorderedElementsAre(one, two));
}

// Another process may write the catalogue while this one holds a snapshot of it; during an
// installation every access reads the file again, so the modules see what is there now.
TEST_F(ServiceInstallationTest, ModulesReadTheCatalogueFileAfreshNotTheProcesssSnapshot)
{
    const GUID outside = PEER_TWO_CLSID;
    {
        kit::ComPtr<IZRPBPluginRegistration> registration;
        ASSERT_EQ(NewService()->CreatePluginRegistration(outside, CATID_Peers, &registration), S_OK);
        ASSERT_EQ(registration->Commit(), S_OK);
    }
    const std::string withOutside = CatalogueText();
    ASSERT_EQ(NewService()->RemovePluginRegistration(outside, CATID_Peers), S_OK);
    EXPECT_THAT(PluginsOf(CATID_Peers), IsEmpty());
    // The other process's write, behind the back of this one's snapshot.
    std::ofstream(m_catalogue, std::ios::binary | std::ios::trunc) << withOutside;
    ASSERT_THAT(PluginsOf(CATID_Peers), IsEmpty()) << "the snapshot should still serve plain reads";

    Place(PEER_ONE_MODULE, "peer-one.dll");
    ASSERT_EQ(InstallFolder(Tree()), S_OK);

    EXPECT_THAT(RecordLines(), ElementsAre("peer|" + GuidText(PEER_ONE_CLSID) + "|" + GuidText(outside)));
}

class ExamplePluginsTest : public ServiceInstallationTest {
protected:
    static fs::path PluginsFolder() { return ProgramFolder() / "plugins"; }

    // Each example module's own DllInstall, as an uninstaller calls it.
    static void UninstallEach()
    {
        for (const fs::directory_entry &entry : fs::directory_iterator(PluginsFolder())) {
            SCOPED_TRACE(entry.path().string());
            const kit::ModuleHandle module(LoadLibraryW(FromPath(entry.path()).c_str()));
            ASSERT_TRUE(module);
            using Entry = HRESULT(STDAPICALLTYPE *)(BOOL, LPCWSTR);
            const auto uninstall = kit::ModuleExport<Entry>(module.Get(), "DllInstall");
            ASSERT_NE(uninstall, nullptr);
            EXPECT_EQ(uninstall(FALSE, nullptr), S_OK);
        }
    }
};

struct ExpectedPlugin {
    GUID plugin;
    const char *english;
    const char *german;
    const char *version;
    LONG sortOrder;
};

void ExpectDescription(IZRPBPluginInfo *info, const ExpectedPlugin &expected)
{
    GUID plugin{};
    EXPECT_EQ(info->GetPluginClsid(&plugin), S_OK);
    EXPECT_EQ(GuidText(plugin), GuidText(expected.plugin));
    kit::BString text;
    EXPECT_EQ(info->GetCompany(&text), S_OK);
    EXPECT_EQ(Utf8(text.Get()), "Example Media Works");
    EXPECT_EQ(info->GetProduct(&text), S_OK);
    EXPECT_EQ(Utf8(text.Get()), "Example Media Framework");
    EXPECT_EQ(info->GetVersion(&text), S_OK);
    EXPECT_EQ(Utf8(text.Get()), expected.version);
    // The keys were upper-cased when set, and are looked up without regard to case.
    EXPECT_EQ(info->GetVisibleName(kit::BString(OLESTR("en")).Get(), &text), S_OK);
    EXPECT_EQ(Utf8(text.Get()), expected.english);
    EXPECT_EQ(info->GetVisibleName(kit::BString(OLESTR("DE")).Get(), &text), S_OK);
    EXPECT_EQ(Utf8(text.Get()), expected.german);
    EXPECT_EQ(info->GetDescription(kit::BString(OLESTR("DE")).Get(), &text), S_OK);
    EXPECT_FALSE(Utf8(text.Get()).empty());
    LONG sortOrder = 0;
    EXPECT_EQ(info->GetSortOrder(&sortOrder), S_OK);
    EXPECT_EQ(sortOrder, expected.sortOrder);
}

TEST_F(ExamplePluginsTest, InstallListInSortOrderAndUninstall)
{
    // Twice: a second installation amends the descriptions instead of adding to them.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(InstallFolder(PluginsFolder()), S_OK);

        const auto decoders = Enumerate(media::CATID_Decoders);
        ASSERT_EQ(decoders.size(), 2u);
        ExpectDescription(decoders[0].Get(), {media::CLSID_WavDecoder, "WAV Decoder", "WAV-Decoder", "1.0.0", 10});
        ExpectDescription(decoders[1].Get(), {media::CLSID_Mp3Decoder, "MP3 Decoder", "MP3-Decoder", "1.2.0", 20});
        const auto renderers = Enumerate(media::CATID_Renderers);
        ASSERT_EQ(renderers.size(), 1u);
        ExpectDescription(renderers[0].Get(),
                          {media::CLSID_VideoRenderer, "Video Renderer", "Videoausgabe", "2.0.1", 10});
    }
    const std::string catalogue = CatalogueText();
    for (const IID &iid : {media::IID_IMediaDecoder, media::IID_IMediaSeeking, media::IID_IMediaRenderer})
        EXPECT_THAT(catalogue, HasSubstr(GuidText(iid)));
    // The German texts reach the file intact.
    EXPECT_THAT(catalogue, HasSubstr("Audiodatenstr\xC3\xB6me"));

    UninstallEach();
    EXPECT_THAT(PluginsOf(media::CATID_Decoders), IsEmpty());
    EXPECT_THAT(PluginsOf(media::CATID_Renderers), IsEmpty());
}

} // namespace
} // namespace install_test
