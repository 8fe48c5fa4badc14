// The reading face: the sort order, the collections it hands out through the outside
// components, and what the reader makes of descriptions written by others.
#include "registration_fixture.h"

#include "store/registry_store.h"

namespace regtest {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;
using ReaderTest = RegistrationTest;

TEST_F(ReaderTest, SortOrderReadsTheLeadingDecimalNumberAndSaturates)
{
    const struct {
        const char *text; // nullptr: no SortOrder property
        LONG expected;
    } cases[] = {
        {nullptr, 2147483647},
        {"5", 5},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"  \t-42", -42},
        {"+7", 7},
        {"- 7", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", -2147483647 - 1},
        {"-99999999999999999999x", -2147483647 - 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        kit::ComPtr<IZRPBPluginRegistration> registration = Open(Plugin(1), Category(1));
        ASSERT_TRUE(registration);
        if (c.text) {
            ASSERT_EQ(S_OK, registration->SetProperty(Text("sortORDER").Get(), Text(c.text).Get()));
        }
        EXPECT_EQ(c.expected, SortOrderOf(InfoOf(registration.Get()).Get()));
    }
}

TEST_F(ReaderTest, GettersRefuseNullOutPointers)
{
    kit::ComPtr<IZRPBPluginInfo> info = InfoOf(Open(Plugin(1), Category(1)).Get());
    ASSERT_TRUE(info);
    const kit::BString key = Text("en");
    const HRESULT results[] = {
        info->GetPluginClsid(nullptr),        info->GetPluginClsidStr(nullptr), info->GetCategory(nullptr),
        info->GetCategoryStr(nullptr),        info->GetProduct(nullptr),        info->GetVersion(nullptr),
        info->GetCopyright(nullptr),          info->GetCompany(nullptr),        info->GetProperties(nullptr),
        info->GetDescriptions(nullptr),       info->GetVisibleNames(nullptr),   info->GetVisibleName(key.Get(), nullptr),
        info->GetDescription(key.Get(), nullptr), info->GetInterfaces(nullptr), info->GetSortOrder(nullptr),
    };
    for (size_t i = 0; i < std::size(results); ++i) EXPECT_EQ(E_POINTER, results[i]) << "getter " << i;

    // The out pointer is tested first; then a missing key is refused.
    EXPECT_EQ(E_POINTER, info->GetVisibleName(nullptr, nullptr));
    BSTR text = SysAllocString(OLESTR("stale"));
    BSTR stale = text;
    EXPECT_EQ(E_INVALIDARG, info->GetDescription(nullptr, &text));
    EXPECT_EQ(nullptr, text);
    SysFreeString(stale);
}

TEST_F(ReaderTest, CollectionsListTheTablesInTheirOrder)
{
    kit::ComPtr<IZRPBPluginRegistration> registration = Open(Plugin(1), Category(1));
    kit::ComPtr<IZRPBPluginInfo> info = InfoOf(registration.Get());
    // Nothing yet: empty collections, not failures.
    EXPECT_TRUE(PropertiesOf(info.Get()).empty());
    EXPECT_TRUE(InterfacesOf(info.Get()).empty());

    ASSERT_EQ(S_OK, registration->SetVisibleName(Text("fr").Get(), Text("Nom").Get()));
    ASSERT_EQ(S_OK, registration->SetVisibleName(Text("de").Get(), Text("Name").Get()));
    ASSERT_EQ(S_OK, registration->SetDescription(Text("x").Get(), Text("").Get()));
    ASSERT_EQ(S_OK, registration->SetProperty(Text("b").Get(), Text("2").Get()));
    ASSERT_EQ(S_OK, registration->SetProperty(Text("A").Get(), Text("1").Get()));
    ASSERT_EQ(S_OK, registration->AddInterface(Plugin(2)));
    ASSERT_EQ(S_OK, registration->AddInterface(Plugin(1)));

    EXPECT_EQ((Entries{{"DE", "Name"}, {"FR", "Nom"}}), VisibleNamesOf(info.Get()));
    EXPECT_EQ((Entries{{"X", ""}}), DescriptionsOf(info.Get()));
    EXPECT_EQ((Entries{{"A", "1"}, {"b", "2"}}), PropertiesOf(info.Get()));
    EXPECT_EQ((std::vector<std::string>{GuidText(Plugin(1)), GuidText(Plugin(2))}), InterfacesOf(info.Get()));
}

TEST_F(ReaderTest, AComponentThatCannotBeCreatedGivesExactlyItsFailure)
{
    kit::ComPtr<IZRPBPluginInfo> info = InfoOf(Open(Plugin(1), Category(1)).Get());
    m_collections.reset();

    kit::ComPtr<IUnknown> probe;
    const HRESULT mapFailure = CoCreateInstance(CLSID_ZRStringMap, nullptr, CLSCTX_ALL, IID_IZRStringMapBuilder, probe.AsOut());
    const HRESULT listFailure = CoCreateInstance(CLSID_ZRStringList, nullptr, CLSCTX_ALL, IID_IZRStringListBuilder, probe.AsOut());
    ASSERT_TRUE(FAILED(mapFailure));
    ASSERT_TRUE(FAILED(listFailure));

    using MapGetter = HRESULT (STDMETHODCALLTYPE IZRPBPluginInfo::*)(IZRStringMap **);
    for (MapGetter getter : {&IZRPBPluginInfo::GetProperties, &IZRPBPluginInfo::GetDescriptions,
                             &IZRPBPluginInfo::GetVisibleNames}) {
        IZRStringMap *map = reinterpret_cast<IZRStringMap *>(static_cast<uintptr_t>(0x10));
        EXPECT_EQ(mapFailure, (info.Get()->*getter)(&map));
        EXPECT_EQ(nullptr, map);
    }
    IZRStringList *list = reinterpret_cast<IZRStringList *>(static_cast<uintptr_t>(0x10));
    EXPECT_EQ(listFailure, info->GetInterfaces(&list));
    EXPECT_EQ(nullptr, list);
}

TEST_F(ReaderTest, AFailingAddEndsTheGetterWithItsResult)
{
    kit::ComPtr<IZRPBPluginRegistration> registration = Open(Plugin(1), Category(1));
    ASSERT_EQ(S_OK, registration->SetProperty(Text("first").Get(), Text("1").Get()));
    ASSERT_EQ(S_OK, registration->SetProperty(kit::BString(RefusedKey).Get(), Text("2").Get()));
    IZRStringMap *map = reinterpret_cast<IZRStringMap *>(static_cast<uintptr_t>(0x10));
    EXPECT_EQ(AddRefusal, InfoOf(registration.Get())->GetProperties(&map));
    EXPECT_EQ(nullptr, map);
}

TEST_F(ReaderTest, ReadsWhatOtherWritersStored)
{
    WriteCatalogue(Fixture("foreign_description.cfg"));
    const auto items = Enumerate(Category(1));
    ASSERT_EQ(2u, items.size());

    // A plugin key without values reads as empty texts, not null ones.
    EXPECT_EQ("", CompanyOf(items[1].Get()));
    EXPECT_TRUE(PropertiesOf(items[1].Get()).empty());

    IZRPBPluginInfo *info = items[0].Get();
    EXPECT_EQ("Maker & Sons", CompanyOf(info));
    EXPECT_EQ(-3, SortOrderOf(info));
    // Names that are not GUID text are skipped; a value's content plays no part.
    EXPECT_EQ((std::vector<std::string>{GuidText(Plugin(7)), GuidText(Plugin(8))}), InterfacesOf(info));
    EXPECT_EQ((Entries{{"en", "Line one\nLine two"}}), VisibleNamesOf(info));
}

} // namespace
} // namespace regtest
