// The catalogue class's query by interface: across categories in the stated order, one
// category, plugins without interfaces, interfaces stored twice, and the bad arguments.
#include "registration_fixture.h"

#include "registration/catalogue_service.h"

namespace regtest {
namespace {

kit::ComPtr<IZRPBCatalogue> NewCatalogue()
{
    CComObject<CZRPBCatalogue> *catalogue = nullptr;
    EXPECT_EQ(S_OK, CComObject<CZRPBCatalogue>::CreateInstance(&catalogue));
    return kit::ComPtr<IZRPBCatalogue>(catalogue);
}

const GUID Decoder = MakeGuid(0xD0000001, 0x1, 0x2, 0x3, 0x4);
const GUID Seeking = MakeGuid(0xD0000002, 0x1, 0x2, 0x3, 0x4);

class CatalogueQuery : public RegistrationTest {
protected:
    void Describe(const GUID &plugin, const GUID &category, const char *sortOrder, std::initializer_list<GUID> iids)
    {
        kit::ComPtr<IZRPBPluginRegistration> registration = Open(plugin, category);
        ASSERT_TRUE(registration);
        if (sortOrder) {
            ASSERT_EQ(S_OK, registration->SetProperty(Text("SortOrder").Get(), Text(sortOrder).Get()));
        }
        for (const GUID &iid : iids) ASSERT_EQ(S_OK, registration->AddInterface(iid));
        ASSERT_EQ(S_OK, registration->Commit());
    }
    std::vector<std::string> Found(const GUID &iid, const GUID &category)
    {
        kit::ComPtr<IZRPBPluginInfoEnumerator> plugins;
        EXPECT_EQ(S_OK, m_catalogue->FindImplementing(iid, category, &plugins));
        std::vector<std::string> texts;
        if (!plugins) return texts;
        for (const auto &info : Drain(plugins.Get())) texts.push_back(PluginTextOf(info.Get()));
        return texts;
    }

    kit::ComPtr<IZRPBCatalogue> m_catalogue = NewCatalogue();
};

TEST_F(CatalogueQuery, AcrossCategoriesBySortOrderThenCategoryThenPlugin)
{
    // Category 1 comes first in the file, category 2 second.
    Describe(Plugin(1), Category(1), "20", {Decoder});
    Describe(Plugin(2), Category(1), nullptr, {Decoder, Seeking});
    Describe(Plugin(3), Category(1), "10", {Seeking});
    Describe(Plugin(4), Category(2), "10", {Decoder});
    Describe(Plugin(5), Category(2), "20", {Decoder});
    Describe(Plugin(6), Category(2), "5", {});
    Describe(Plugin(7), Category(1), "10", {Decoder});

    const std::vector<std::string> all = {GuidText(Plugin(7)), GuidText(Plugin(4)), GuidText(Plugin(1)),
                                          GuidText(Plugin(5)), GuidText(Plugin(2))};
    EXPECT_EQ(all, Found(Decoder, GUID_NULL));
    EXPECT_EQ((std::vector<std::string>{GuidText(Plugin(4)), GuidText(Plugin(5))}), Found(Decoder, Category(2)));
    EXPECT_EQ((std::vector<std::string>{GuidText(Plugin(3)), GuidText(Plugin(2))}), Found(Seeking, GUID_NULL));
    EXPECT_TRUE(Found(MakeGuid(0xD0000003, 0x1, 0x2, 0x3, 0x4), GUID_NULL).empty()) << "nobody implements it";
    EXPECT_TRUE(Found(Decoder, Category(3)).empty()) << "a category without a key";

    // A commit makes a new version with an index of its own.
    Describe(Plugin(6), Category(2), "5", {Decoder});
    EXPECT_EQ(GuidText(Plugin(6)), Found(Decoder, GUID_NULL).front());
}

TEST_F(CatalogueQuery, InterfacesStoredTwiceListThePluginOnce)
{
    const std::string category = GuidText(Category(1)), plugin = GuidText(Plugin(1)), iid = GuidText(Decoder);
    WriteCatalogue("<XMLRegistry><Keys><Key Id=\"" + category + "\"><Keys><Key Id=\"" + plugin +
                   "\"><Keys><Key Id=\"Interfaces\"><Values><Value Id=\"" + iid + "\" /><Value Id=\"" + iid +
                   "\" /></Values></Key><Key Id=\"Interfaces\"><Values><Value Id=\"" + iid +
                   "\" /></Values></Key></Keys></Key><Key Id=\"" + GuidText(Plugin(2)) +
                   "\" /></Keys></Key></Keys></XMLRegistry>");
    ForgetCachedCatalogue();
    EXPECT_EQ(std::vector<std::string>{plugin}, Found(Decoder, GUID_NULL));
}

TEST_F(CatalogueQuery, ItemsAreReadOnlyDescriptions)
{
    Describe(Plugin(1), Category(1), "3", {Decoder});
    kit::ComPtr<IZRPBPluginInfoEnumerator> plugins;
    ASSERT_EQ(S_OK, m_catalogue->FindImplementingStr(Text(GuidText(Decoder).c_str()).Get(), nullptr, &plugins));
    const auto items = Drain(plugins.Get());
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(3, SortOrderOf(items[0].Get()));
    EXPECT_EQ(std::vector<std::string>{GuidText(Decoder)}, InterfacesOf(items[0].Get()));
    kit::ComPtr<IZRPBPluginRegistration> writable;
    EXPECT_EQ(E_NOINTERFACE, items[0]->QueryInterface(IID_IZRPBPluginRegistration, writable.AsOut()));
}

HRESULT ConversionFailure(const char *text)
{
    GUID ignored;
    return CLSIDFromString(Text(text).Get(), &ignored);
}

TEST_F(CatalogueQuery, BadArgumentsAndTheirResults)
{
    const std::string iid = GuidText(Decoder), category = GuidText(Category(1));
    struct Case {
        const char *name;
        const char *iid;      // nullptr: a null BSTR
        const char *category; // nullptr: a null BSTR, which means every category
        bool nullOut;
        HRESULT expected;     // S_FALSE: the conversion failure of `failing`
        const char *failing;
    };
    const Case cases[] = {
        {"null interface text", nullptr, category.c_str(), false, E_INVALIDARG, nullptr},
        {"empty interface text, null out: the out pointer wins", "", nullptr, true, E_POINTER, nullptr},
        {"interface text not a GUID", "IZRAudioDecoder", nullptr, false, S_FALSE, "IZRAudioDecoder"},
        {"category text not a GUID", iid.c_str(), "{C0000001-7777}", false, S_FALSE, "{C0000001-7777}"},
        {"empty category: every category", iid.c_str(), "", false, S_OK, nullptr},
        {"both valid", iid.c_str(), category.c_str(), false, S_OK, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HRESULT expected = c.expected == S_FALSE ? ConversionFailure(c.failing) : c.expected;
        ASSERT_TRUE(FAILED(expected) || expected == S_OK);
        IZRPBPluginInfoEnumerator *out = reinterpret_cast<IZRPBPluginInfoEnumerator *>(uintptr_t(0x10));
        const kit::BString iidText = c.iid ? Text(c.iid) : kit::BString();
        const kit::BString categoryText = c.category ? Text(c.category) : kit::BString();
        EXPECT_EQ(expected, m_catalogue->FindImplementingStr(iidText.Get(), categoryText.Get(), c.nullOut ? nullptr : &out));
        if (c.nullOut) continue;
        if (FAILED(expected)) {
            EXPECT_EQ(nullptr, out);
        }
        if (SUCCEEDED(expected) && out) out->Release();
    }
    EXPECT_EQ(E_POINTER, m_catalogue->FindImplementing(Decoder, GUID_NULL, nullptr));
    EXPECT_EQ(E_POINTER, m_catalogue->GetChangeStamp(nullptr));
    EXPECT_EQ(E_POINTER, m_catalogue->WaitForChange(nullptr, 0, nullptr));
    VARIANT_BOOL changed = VARIANT_TRUE;
    EXPECT_EQ(E_INVALIDARG, m_catalogue->WaitForChange(nullptr, -1, &changed));
    EXPECT_EQ(VARIANT_FALSE, changed);
    EXPECT_EQ(S_OK, m_catalogue->WaitForChange(nullptr, 0, &changed)) << "no file is at a null stamp";
    EXPECT_EQ(VARIANT_TRUE, changed);
}

} // namespace
} // namespace regtest
