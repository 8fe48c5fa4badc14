// Commit: the stored layout of a description, merging with what the catalogue holds, and a
// write that fails being reported instead of lost.
#include "registration_fixture.h"

#include "kit/error_info.h"
#include "store/catalogue_file.h"

#include <gmock/gmock.h>

namespace regtest {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;
using CommitTest = RegistrationTest;

// ERROR_DISK_FULL, as a full disk reports it.
constexpr DWORD DiskFull = 112;

class WriteFault {
public:
    explicit WriteFault(CatalogueWriteStep step) { InjectCatalogueWriteFaultForTesting(step, DiskFull); }
    WriteFault(const WriteFault &) = delete;
    WriteFault &operator=(const WriteFault &) = delete;
    ~WriteFault() { InjectCatalogueWriteFaultForTesting(CatalogueWriteStep::Create, 0); }
};

TEST_F(CommitTest, AFullDescriptionIsStoredInItsLayout)
{
    Register(Plugin(2), Category(1), "Earlier");
    kit::ComPtr<IZRPBPluginRegistration> registration = Open(Plugin(1), Category(1));
    ASSERT_EQ(S_OK, registration->SetCompany(Text("Example & Partners").Get()));
    ASSERT_EQ(S_OK, registration->SetProduct(Text("Decoder \"X\"").Get()));
    ASSERT_EQ(S_OK, registration->SetCopyright(Text("(c) <2026>").Get()));
    ASSERT_EQ(S_OK, registration->SetVersion(Text("1.0").Get()));
    ASSERT_EQ(S_OK, registration->SetVisibleName(Text("en").Get(), Text("Decoder").Get()));
    ASSERT_EQ(S_OK, registration->SetVisibleName(Text("de").Get(), Text("Dekoder").Get()));
    ASSERT_EQ(S_OK, registration->SetDescription(Text("en").Get(), Text("Decodes.").Get()));
    ASSERT_EQ(S_OK, registration->SetProperty(Text("SortOrder").Get(), Text("10").Get()));
    ASSERT_EQ(S_OK, registration->SetProperty(Text("Format").Get(), Text("raw").Get()));
    ASSERT_EQ(S_OK, registration->AddInterface(Plugin(9)));
    ASSERT_EQ(S_OK, registration->AddInterface(Category(9)));
    ASSERT_EQ(S_OK, registration->Commit());
    EXPECT_EQ(Fixture("committed_description.cfg"), CatalogueBytes());

    // A second commit without changes writes the same again.
    ASSERT_EQ(S_OK, registration->Commit());
    EXPECT_EQ(Fixture("committed_description.cfg"), CatalogueBytes());
}

TEST_F(CommitTest, AnEmptyDescriptionStoresEmptyTextsAndEmptySubKeys)
{
    ASSERT_EQ(S_OK, Open(Plugin(1), Category(1))->Commit());
    EXPECT_EQ(Fixture("empty_description.cfg"), CatalogueBytes());
}

TEST_F(CommitTest, ChangesWithoutCommitAreLost)
{
    Register(Plugin(1), Category(1), "Stored");
    const std::string before = CatalogueBytes();
    {
        kit::ComPtr<IZRPBPluginRegistration> registration = Open(Plugin(1), Category(1));
        ASSERT_EQ(S_OK, registration->SetCompany(Text("Changed").Get()));
        ASSERT_EQ(S_OK, registration->ClearInterfaces());
    }
    EXPECT_EQ(before, CatalogueBytes());
}

TEST_F(CommitTest, CommitsMergeWithWhatOthersCommittedMeanwhile)
{
    kit::ComPtr<IZRPBPluginRegistration> first = Open(Plugin(1), Category(1));
    kit::ComPtr<IZRPBPluginRegistration> second = Open(Plugin(1), Category(1));
    ASSERT_EQ(S_OK, first->SetVisibleName(Text("de").Get(), Text("Erster").Get()));
    ASSERT_EQ(S_OK, first->Commit());
    ASSERT_EQ(S_OK, second->SetVisibleName(Text("en").Get(), Text("Second").Get()));
    ASSERT_EQ(S_OK, second->Commit());

    ForgetCachedCatalogue();
    const auto items = Enumerate(Category(1));
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ((Entries{{"DE", "Erster"}, {"EN", "Second"}}), VisibleNamesOf(items[0].Get()));
}

TEST_F(CommitTest, AnEmptyKeyIsStoredWhereTheNextLoadDoesNotFindIt)
{
    kit::ComPtr<IZRPBPluginRegistration> registration = Open(Plugin(1), Category(1));
    ASSERT_EQ(S_OK, registration->SetVisibleName(Text("").Get(), Text("nameless").Get()));
    ASSERT_EQ(S_OK, registration->Commit());
    EXPECT_NE(std::string::npos, CatalogueBytes().find("<Key Id=\"Visible Names\" Content=\"nameless\" />"));
    ForgetCachedCatalogue();
    EXPECT_TRUE(VisibleNamesOf(InfoOf(Open(Plugin(1), Category(1)).Get()).Get()).empty());
}

TEST_F(CommitTest, AFailedWriteIsReportedAndItsDeletionsStayPending)
{
    kit::ComPtr<IZRPBPluginRegistration> registration = Open(Plugin(1), Category(1));
    ASSERT_EQ(S_OK, registration->SetProperty(Text("Old").Get(), Text("x").Get()));
    ASSERT_EQ(S_OK, registration->AddInterface(Plugin(7)));
    ASSERT_EQ(S_OK, registration->Commit());
    const std::string stored = CatalogueBytes();

    ASSERT_EQ(S_OK, registration->RemoveProperty(Text("Old").Get()));
    ASSERT_EQ(S_OK, registration->ClearInterfaces());
    ASSERT_EQ(S_OK, registration->SetCompany(Text("New").Get()));
    for (CatalogueWriteStep step : {CatalogueWriteStep::Create, CatalogueWriteStep::Write, CatalogueWriteStep::Replace}) {
        const WriteFault fault(step);
        EXPECT_EQ(HRESULT_FROM_WIN32(DiskFull), registration->Commit());
        EXPECT_EQ(HRESULT_FROM_WIN32(DiskFull), m_service->RemovePluginRegistration(Plugin(1), Category(1)));
    }
    ForgetCachedCatalogue();
    EXPECT_EQ(stored, CatalogueBytes()) << "nothing was written";

    // Once the disk has room again, the same commit carries out the deletions it still owes.
    ASSERT_EQ(S_OK, registration->Commit());
    ForgetCachedCatalogue();
    const auto items = Enumerate(Category(1));
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ("New", CompanyOf(items[0].Get()));
    EXPECT_TRUE(PropertiesOf(items[0].Get()).empty());
    EXPECT_TRUE(InterfacesOf(items[0].Get()).empty());
}

// The description of the thread's error object, which is taken; "" when there is none.
std::string TakenErrorText()
{
    kit::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return "";
    kit::BString description;
    info->GetDescription(&description);
    return Utf8(description.Get());
}

// A commit or removal that cannot write the catalogue says which file and why, not only the
// code's text.
TEST_F(CommitTest, AFailedWriteNamesTheFileInTheErrorObject)
{
    Register(Plugin(1), Category(1), "Stored");
    const std::u16string path = m_catalogue.u16string();
    const std::string file = Utf8(kit::WString(path.begin(), path.end()));
    const WriteFault fault(CatalogueWriteStep::Replace);
    kit::ComPtr<IZRPBPluginRegistration> registration = Open(Plugin(1), Category(1));
    ASSERT_EQ(S_OK, registration->SetCompany(Text("New").Get()));
    EXPECT_EQ(HRESULT_FROM_WIN32(DiskFull), registration->Commit());
    EXPECT_THAT(TakenErrorText(), ::testing::StartsWith("Commit: cannot replace " + file + ": "));
    EXPECT_EQ(HRESULT_FROM_WIN32(DiskFull), m_service->RemovePluginRegistration(Plugin(1), Category(1)));
    EXPECT_THAT(TakenErrorText(), ::testing::StartsWith("RemovePluginRegistration: cannot replace " + file + ": "));
    // A failure of another kind keeps the code's own text.
    EXPECT_EQ(E_POINTER, m_service->EnumeratePlugins(Category(1), nullptr));
    EXPECT_EQ(TakenErrorText(), Utf8(kit::ErrorDescription("EnumeratePlugins", E_POINTER)));
}

} // namespace
} // namespace regtest
