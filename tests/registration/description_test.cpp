// The description object's writing rules as the reading face shows them: the case rules of
// its tables, the interface set, argument checks, and texts cut at their first NUL.
#include "registration_fixture.h"

#include "kit/com_object.h"
#include "registration/plugin_registration.h"
#include "store/xml_registry.h"

#include <functional>

namespace regtest {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

class DescriptionTest : public RegistrationTest {
protected:
    void SetUp() override
    {
        RegistrationTest::SetUp();
        m_registration = Open(Plugin(1), Category(1));
        ASSERT_TRUE(m_registration);
        m_info = InfoOf(m_registration.Get());
    }
    void TearDown() override
    {
        m_info.Reset();
        m_registration.Reset();
        RegistrationTest::TearDown();
    }

    // Commits, then reads the description as a later process would.
    kit::ComPtr<IZRPBPluginInfo> CommitAndReload()
    {
        EXPECT_EQ(S_OK, m_registration->Commit());
        ForgetCachedCatalogue();
        const auto items = Enumerate(Category(1));
        EXPECT_EQ(1u, items.size());
        return items.empty() ? kit::ComPtr<IZRPBPluginInfo>() : items[0];
    }

    kit::ComPtr<IZRPBPluginRegistration> m_registration;
    kit::ComPtr<IZRPBPluginInfo> m_info;
};

TEST_F(DescriptionTest, VisibleNameKeysAreUpperCasedAndMatchedIgnoringAsciiCase)
{
    ASSERT_EQ(S_OK, m_registration->SetVisibleName(Text("en").Get(), Text("first").Get()));
    ASSERT_EQ(S_OK, m_registration->SetVisibleName(Text("En").Get(), Text("second").Get()));
    ASSERT_EQ(S_OK, m_registration->SetDescription(Text("de-ch").Get(), Text("text").Get()));
    EXPECT_EQ((Entries{{"EN", "second"}}), VisibleNamesOf(m_info.Get()));
    EXPECT_EQ((Entries{{"DE-CH", "text"}}), DescriptionsOf(m_info.Get()));

    kit::BString found;
    ASSERT_EQ(S_OK, m_info->GetVisibleName(Text("en").Get(), &found));
    EXPECT_EQ("second", Utf8(found.Get()));
    ASSERT_EQ(S_OK, m_info->GetDescription(Text("DE-CH").Get(), &found));
    EXPECT_EQ("text", Utf8(found.Get()));

    // An absent key reads as an empty text, not a null one, and is not added.
    ASSERT_EQ(S_OK, m_info->GetVisibleName(Text("fr").Get(), &found));
    ASSERT_FALSE(found.IsNull());
    EXPECT_EQ(0u, found.Length());
    EXPECT_EQ(1u, VisibleNamesOf(m_info.Get()).size());
}

TEST_F(DescriptionTest, KeysWithLettersBeyondAsciiMatchOnlyInTheirUpperCase)
{
    const kit::BString lower(OLESTR("\u00e9t\u00e9"));
    const kit::BString upper(OLESTR("\u00c9T\u00c9"));
    ASSERT_EQ(S_OK, m_registration->SetVisibleName(lower.Get(), Text("summer").Get()));
    EXPECT_EQ((Entries{{Utf8(upper.Get()), "summer"}}), VisibleNamesOf(m_info.Get()));

    kit::BString found;
    ASSERT_EQ(S_OK, m_info->GetVisibleName(lower.Get(), &found));
    EXPECT_EQ("", Utf8(found.Get())) << "the table folds only ASCII letters";
    ASSERT_EQ(S_OK, m_info->GetVisibleName(upper.Get(), &found));
    EXPECT_EQ("summer", Utf8(found.Get()));
}

TEST_F(DescriptionTest, AKeyStoredByAnotherWriterKeepsItsSpelling)
{
    WriteCatalogue(Fixture("lower_case_keys.cfg"));
    kit::ComPtr<IZRPBPluginRegistration> registration = Open(Plugin(1), Category(1));
    // "SortOrder" and "sortorder" load as one entry: the first one's key, the later one's text.
    EXPECT_EQ((Entries{{"SortOrder", "2"}}), PropertiesOf(InfoOf(registration.Get()).Get()));
    ASSERT_EQ(S_OK, registration->SetVisibleName(Text("DE").Get(), Text("neu").Get()));
    ASSERT_EQ(S_OK, registration->SetProperty(Text("sortorder").Get(), Text("3").Get()));
    EXPECT_EQ((Entries{{"de", "neu"}}), VisibleNamesOf(InfoOf(registration.Get()).Get()));
    ASSERT_EQ(S_OK, registration->Commit());

    const std::string bytes = CatalogueBytes();
    EXPECT_NE(std::string::npos, bytes.find("<Value Id=\"de\" Content=\"neu\" />")) << bytes;
    EXPECT_EQ(std::string::npos, bytes.find("Id=\"DE\"")) << bytes;
    EXPECT_NE(std::string::npos, bytes.find("<Value Id=\"SortOrder\" Content=\"3\" />")) << bytes;
}

TEST_F(DescriptionTest, PropertyNamesMatchIgnoringCaseAndKeepTheFirstSpelling)
{
    ASSERT_EQ(S_OK, m_registration->SetProperty(Text("SortOrder").Get(), Text("1").Get()));
    ASSERT_EQ(S_OK, m_registration->SetProperty(Text("sortorder").Get(), Text("2").Get()));
    ASSERT_EQ(S_OK, m_registration->SetProperty(Text("Zeta").Get(), Text("z").Get()));
    ASSERT_EQ(S_OK, m_registration->SetProperty(Text("alpha").Get(), Text("a").Get()));
    ASSERT_EQ(S_OK, m_registration->SetProperty(Text("_under").Get(), Text("u").Get()));
    // Ordered after folding to lower case: "_" (0x5F) comes before the letters.
    EXPECT_EQ((Entries{{"_under", "u"}, {"alpha", "a"}, {"SortOrder", "2"}, {"Zeta", "z"}}), PropertiesOf(m_info.Get()));
    EXPECT_EQ(2, SortOrderOf(m_info.Get()));
}

TEST_F(DescriptionTest, RemovePropertyDeletesOnlyTheExactNameFromTheCatalogue)
{
    ASSERT_EQ(S_OK, m_registration->SetProperty(Text("SortOrder").Get(), Text("8").Get()));
    ASSERT_EQ(S_OK, m_registration->SetProperty(Text("Gone").Get(), Text("x").Get()));
    ASSERT_EQ(S_OK, m_registration->SetProperty(Text("Back").Get(), Text("old").Get()));
    ASSERT_EQ(S_OK, m_registration->Commit());

    ASSERT_EQ(S_OK, m_registration->RemoveProperty(Text("sortorder").Get()));
    EXPECT_EQ(0x7FFFFFFF, SortOrderOf(m_info.Get())) << "gone from the object";
    ASSERT_EQ(S_OK, m_registration->RemoveProperty(Text("Gone").Get()));
    ASSERT_EQ(S_OK, m_registration->RemoveProperty(Text("Back").Get()));
    ASSERT_EQ(S_OK, m_registration->SetProperty(Text("Back").Get(), Text("new").Get()));
    ASSERT_EQ(S_OK, m_registration->RemoveProperty(Text("Never there").Get()));

    kit::ComPtr<IZRPBPluginInfo> reloaded = CommitAndReload();
    ASSERT_TRUE(reloaded);
    // The stored "SortOrder" differs in case from the removed name, so it stays.
    EXPECT_EQ((Entries{{"Back", "new"}, {"SortOrder", "8"}}), PropertiesOf(reloaded.Get()));
}

TEST_F(DescriptionTest, InterfacesAreASetInFieldOrder)
{
    // Data1 compares unsigned, then Data2, Data3 and the bytes of Data4 (also unsigned).
    const GUID high = MakeGuid(0x80000000, 0, 0, 0, 0);
    const GUID low = MakeGuid(0x00000001, 0, 0, 0, 0);
    const GUID data4High = MakeGuid(0x00000001, 0, 0, 0x80, 0);
    const GUID data4Low = MakeGuid(0x00000001, 0, 0, 0x7F, 0xFF);
    for (const GUID &iid : {high, data4High, low, data4Low, high}) ASSERT_EQ(S_OK, m_registration->AddInterface(iid));
    EXPECT_EQ((std::vector<std::string>{GuidText(low), GuidText(data4Low), GuidText(data4High), GuidText(high)}),
              InterfacesOf(m_info.Get()));
}

TEST_F(DescriptionTest, ClearInterfacesReplacesTheStoredOnesAtTheNextCommit)
{
    ASSERT_EQ(S_OK, m_registration->AddInterface(Plugin(7)));
    ASSERT_EQ(S_OK, m_registration->Commit());

    // Without clearing, what is stored stays beside what is added.
    ASSERT_EQ(S_OK, m_registration->AddInterfaceStr(Text("{00000000-0000-0000-0000-000000000000}").Get()));
    kit::ComPtr<IZRPBPluginInfo> merged = CommitAndReload();
    ASSERT_TRUE(merged);
    EXPECT_EQ((std::vector<std::string>{GuidText(GUID_NULL), GuidText(Plugin(7))}), InterfacesOf(merged.Get()));

    ASSERT_EQ(S_OK, m_registration->ClearInterfaces());
    EXPECT_TRUE(InterfacesOf(m_info.Get()).empty());
    ASSERT_EQ(S_OK, m_registration->AddInterface(Plugin(8)));
    kit::ComPtr<IZRPBPluginInfo> replaced = CommitAndReload();
    ASSERT_TRUE(replaced);
    EXPECT_EQ(std::vector<std::string>{GuidText(Plugin(8))}, InterfacesOf(replaced.Get()));
}

TEST_F(DescriptionTest, AddInterfaceStrReturnsTheConversionFailureAndAddsNothing)
{
    GUID ignored;
    const HRESULT expected = CLSIDFromString(Text("{not a guid}").Get(), &ignored);
    ASSERT_TRUE(FAILED(expected));
    EXPECT_EQ(expected, m_registration->AddInterfaceStr(Text("{not a guid}").Get()));
    EXPECT_EQ(E_INVALIDARG, m_registration->AddInterfaceStr(nullptr));
    EXPECT_TRUE(InterfacesOf(m_info.Get()).empty());
}

TEST_F(DescriptionTest, NullArgumentsAreRefusedAndChangeNothing)
{
    const kit::BString some = Text("some");
    using Write = std::function<HRESULT(IZRPBPluginRegistration *)>;
    const struct {
        const char *name;
        Write write;
    } cases[] = {
        {"SetCompany", [](auto *r) { return r->SetCompany(nullptr); }},
        {"SetProduct", [](auto *r) { return r->SetProduct(nullptr); }},
        {"SetCopyright", [](auto *r) { return r->SetCopyright(nullptr); }},
        {"SetVersion", [](auto *r) { return r->SetVersion(nullptr); }},
        {"SetVisibleName key", [&](auto *r) { return r->SetVisibleName(nullptr, some.Get()); }},
        {"SetVisibleName text", [&](auto *r) { return r->SetVisibleName(some.Get(), nullptr); }},
        {"SetDescription key", [&](auto *r) { return r->SetDescription(nullptr, some.Get()); }},
        {"SetDescription text", [&](auto *r) { return r->SetDescription(some.Get(), nullptr); }},
        {"SetProperty name", [&](auto *r) { return r->SetProperty(nullptr, some.Get()); }},
        {"SetProperty value", [&](auto *r) { return r->SetProperty(some.Get(), nullptr); }},
        {"RemoveProperty", [](auto *r) { return r->RemoveProperty(nullptr); }},
    };
    ASSERT_EQ(S_OK, m_registration->SetCompany(Text("kept").Get()));
    ASSERT_EQ(S_OK, m_registration->SetProperty(Text("some").Get(), Text("kept").Get()));
    for (const auto &c : cases) EXPECT_EQ(E_INVALIDARG, c.write(m_registration.Get())) << c.name;
    EXPECT_EQ("kept", CompanyOf(m_info.Get()));
    EXPECT_TRUE(VisibleNamesOf(m_info.Get()).empty());
    EXPECT_TRUE(DescriptionsOf(m_info.Get()).empty());
    EXPECT_EQ((Entries{{"some", "kept"}}), PropertiesOf(m_info.Get()));
    // Empty texts, though, are texts.
    EXPECT_EQ(S_OK, m_registration->SetCompany(Text("").Get()));
    EXPECT_EQ("", CompanyOf(m_info.Get()));
}

TEST_F(DescriptionTest, TextsAreTakenUpToTheirFirstNul)
{
    const kit::BString company(OLESTR("Ab\0cd"), 5);
    const kit::BString key(OLESTR("en\0gb"), 5);
    const kit::BString name(OLESTR("Name\0tail"), 9);
    ASSERT_EQ(S_OK, m_registration->SetCompany(company.Get()));
    ASSERT_EQ(S_OK, m_registration->SetVisibleName(key.Get(), name.Get()));
    ASSERT_EQ(S_OK, m_registration->SetProperty(key.Get(), name.Get()));

    kit::BString read;
    ASSERT_EQ(S_OK, m_info->GetCompany(&read));
    EXPECT_EQ(2u, read.Length());
    EXPECT_EQ((Entries{{"EN", "Name"}}), VisibleNamesOf(m_info.Get()));
    EXPECT_EQ((Entries{{"en", "Name"}}), PropertiesOf(m_info.Get()));
}

TEST_F(DescriptionTest, IdentityTextsAreInRegistryForm)
{
    kit::ComPtr<IZRPBPluginRegistration> registration;
    ASSERT_EQ(S_OK, m_service->CreatePluginRegistrationStr(Text("{5a0000ab-1111-4222-8333-444455556666}").Get(),
                                                           Text("{c00000cd-7777-4888-9999-aaaabbbbcccc}").Get(),
                                                           &registration));
    kit::ComPtr<IZRPBPluginInfo> info = InfoOf(registration.Get());
    kit::BString text;
    ASSERT_EQ(S_OK, info->GetPluginClsidStr(&text));
    EXPECT_EQ("{5A0000AB-1111-4222-8333-444455556666}", Utf8(text.Get()));
    ASSERT_EQ(S_OK, info->GetCategoryStr(&text));
    EXPECT_EQ("{C00000CD-7777-4888-9999-AAAABBBBCCCC}", Utf8(text.Get()));
    GUID category;
    ASSERT_EQ(S_OK, info->GetCategory(&category));
    EXPECT_TRUE(IsEqualGUID(Category(0xCD), category));
}

// The writing face is never handed out by a read-only object; the object refuses all the
// same, should anyone reach it.
TEST(ReadOnlyDescriptionTest, RefusesEveryWriteWithUnexpected)
{
    CComObject<CZRPBPluginRegistration> *object = nullptr;
    ASSERT_EQ(S_OK, CComObject<CZRPBPluginRegistration>::CreateInstance(&object));
    const kit::ComPtr<CComObject<CZRPBPluginRegistration>> held(object);
    CXmlRegistry unbound;
    ASSERT_EQ(S_OK, object->LoadFromKey(Plugin(1), Category(1), true, unbound));

    IZRPBPluginRegistration *writer = object;
    const kit::BString some = Text("some");
    const std::function<HRESULT()> writes[] = {
        [&] { return writer->SetCompany(some.Get()); },
        [&] { return writer->SetProduct(some.Get()); },
        [&] { return writer->SetCopyright(some.Get()); },
        [&] { return writer->SetVersion(nullptr); }, // the access is checked first
        [&] { return writer->SetVisibleName(some.Get(), some.Get()); },
        [&] { return writer->SetDescription(some.Get(), some.Get()); },
        [&] { return writer->AddInterface(Plugin(2)); },
        [&] { return writer->AddInterfaceStr(Text("{5A000001-1111-4222-8333-444455556666}").Get()); },
        [&] { return writer->ClearInterfaces(); },
        [&] { return writer->SetProperty(some.Get(), some.Get()); },
        [&] { return writer->RemoveProperty(some.Get()); },
        [&] { return writer->Commit(); },
    };
    for (const auto &write : writes) EXPECT_EQ(E_UNEXPECTED, write());
    kit::BString company;
    ASSERT_EQ(S_OK, object->GetCompany(&company));
    EXPECT_EQ("", Utf8(company.Get()));
}

} // namespace
} // namespace regtest
