// The registration service: argument checks of both forms, opening, removing, listing, and
// the null GUIDs that address a category or the root.
#include "registration_fixture.h"

#include "kit/text_conversion.h"
#include "registration/installation_runner.h"

namespace regtest {
namespace {

using ServiceTest = RegistrationTest;

// Not among the platform headers of the posix build; the service must not answer it.
const IID SupportErrorInfoIid = {0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

// A pointer no method may keep: it shows whether the out pointer was nulled.
template <class T>
T *Poison()
{
    return reinterpret_cast<T *>(static_cast<uintptr_t>(0x10));
}

HRESULT ConversionFailure(const char *text)
{
    GUID ignored;
    return CLSIDFromString(Text(text).Get(), &ignored);
}

struct TextCase {
    const char *name;
    const char *plugin;   // nullptr: a null BSTR
    const char *category; // nullptr: a null BSTR
    bool nullOut;
    HRESULT expected;     // S_FALSE here: the conversion failure of the text named in `failing`
    const char *failing;
};

const char ValidPlugin[] = "{5a000001-1111-4222-8333-444455556666}"; // lower case converts too
const char ValidCategory[] = "{C0000001-7777-4888-9999-AAAABBBBCCCC}";

const TextCase CreateCases[] = {
    {"empty first text, null out: the out pointer wins", "", ValidCategory, true, E_POINTER, nullptr},
    {"empty first text", "", ValidCategory, false, E_INVALIDARG, nullptr},
    {"null second text", ValidPlugin, nullptr, false, E_INVALIDARG, nullptr},
    {"invalid text before an empty one", "nonsense", "", false, E_INVALIDARG, nullptr},
    {"second text not a GUID", ValidPlugin, "{C0000001-7777}", false, S_FALSE, "{C0000001-7777}"},
    {"first text not a GUID", "plugin", ValidCategory, false, S_FALSE, "plugin"},
    {"both valid", ValidPlugin, ValidCategory, false, S_OK, nullptr},
};

kit::BString Argument(const char *text) { return text ? Text(text) : kit::BString(); }

TEST_F(ServiceTest, CreateTextFormChecksTextsThenOutPointerThenConverts)
{
    for (const TextCase &c : CreateCases) {
        SCOPED_TRACE(c.name);
        const HRESULT expected = c.expected == S_FALSE ? ConversionFailure(c.failing) : c.expected;
        ASSERT_TRUE(FAILED(expected) || expected == S_OK);
        IZRPBPluginRegistration *out = Poison<IZRPBPluginRegistration>();
        const HRESULT hr = m_service->CreatePluginRegistrationStr(Argument(c.plugin).Get(), Argument(c.category).Get(),
                                                                  c.nullOut ? nullptr : &out);
        EXPECT_EQ(expected, hr);
        if (c.nullOut) continue;
        if (FAILED(hr)) {
            EXPECT_EQ(nullptr, out);
        } else {
            ASSERT_NE(nullptr, out);
            const kit::ComPtr<IZRPBPluginRegistration> held = kit::ComPtr<IZRPBPluginRegistration>::Attach(out);
            EXPECT_EQ("{5A000001-1111-4222-8333-444455556666}", PluginTextOf(InfoOf(held.Get()).Get()))
                << "the text reads back in registry form";
        }
    }
}

TEST_F(ServiceTest, OtherTextFormsCheckTheSameWay)
{
    const char *const invalid[] = {nullptr, ""};
    for (const char *text : invalid) {
        SCOPED_TRACE(text ? "empty" : "null");
        IZRPBPluginInfoEnumerator *enumerator = Poison<IZRPBPluginInfoEnumerator>();
        EXPECT_EQ(E_POINTER, m_service->EnumeratePluginsStr(Argument(text).Get(), nullptr));
        EXPECT_EQ(E_INVALIDARG, m_service->EnumeratePluginsStr(Argument(text).Get(), &enumerator));
        EXPECT_EQ(nullptr, enumerator);

        IZRPBPluginInfo *info = Poison<IZRPBPluginInfo>();
        EXPECT_EQ(E_POINTER, m_service->GetPluginInfoStr(Argument(text).Get(), nullptr));
        EXPECT_EQ(E_INVALIDARG, m_service->GetPluginInfoStr(Argument(text).Get(), &info));
        EXPECT_EQ(nullptr, info);

        EXPECT_EQ(E_INVALIDARG, m_service->RemovePluginRegistrationStr(Argument(text).Get(), Text(ValidCategory).Get()));
        EXPECT_EQ(E_INVALIDARG, m_service->RemovePluginRegistrationStr(Text(ValidPlugin).Get(), Argument(text).Get()));
    }

    IZRPBPluginInfoEnumerator *enumerator = Poison<IZRPBPluginInfoEnumerator>();
    EXPECT_EQ(ConversionFailure("x"), m_service->EnumeratePluginsStr(Text("x").Get(), &enumerator));
    EXPECT_EQ(nullptr, enumerator);
    EXPECT_EQ(ConversionFailure("x"), m_service->RemovePluginRegistrationStr(Text(ValidPlugin).Get(), Text("x").Get()));
    EXPECT_FALSE(CatalogueExists()) << "refused calls write nothing";
}

TEST_F(ServiceTest, PluginInfoLookupAndReservedAreNotImplemented)
{
    IZRPBPluginInfo *info = Poison<IZRPBPluginInfo>();
    EXPECT_EQ(E_NOTIMPL, m_service->GetPluginInfo(Plugin(1), &info));
    EXPECT_EQ(nullptr, info);
    EXPECT_EQ(E_POINTER, m_service->GetPluginInfo(Plugin(1), nullptr));
    info = Poison<IZRPBPluginInfo>();
    EXPECT_EQ(E_NOTIMPL, m_service->GetPluginInfoStr(Text(ValidPlugin).Get(), &info));
    EXPECT_EQ(nullptr, info);
    EXPECT_EQ(E_NOTIMPL, m_service->Reserved());
}

TEST_F(ServiceTest, AnswersItsFourInterfacesAndErrorInfoSupportAndNoOther)
{
    kit::ComPtr<IUnknown> identity, dispatch, helper, helperEx, other;
    ASSERT_EQ(S_OK, m_service->QueryInterface(IID_IUnknown, identity.AsOut()));
    EXPECT_EQ(static_cast<IUnknown *>(m_service.Get()), identity.Get());
    ASSERT_EQ(S_OK, m_service->QueryInterface(IID_IDispatch, dispatch.AsOut()));
    EXPECT_EQ(static_cast<IUnknown *>(m_service.Get()), dispatch.Get());
    ASSERT_EQ(S_OK, m_service->QueryInterface(IID_IZRPBInstallationHelper, helper.AsOut()));
    ASSERT_EQ(S_OK, m_service->QueryInterface(IID_IZRPBInstallationHelperEx, helperEx.AsOut()));
    EXPECT_EQ(helper.Get(), helperEx.Get()) << "the two helper faces share one pointer";
    kit::ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(S_OK, m_service->QueryInterface(SupportErrorInfoIid, support.AsOut()));
    for (const IID *iid : {&IID_IZRPBRegistration, &IID_IZRPBInstallationHelper, &IID_IZRPBInstallationHelperEx})
        EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(*iid));
    EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IZRPBPluginInfo));
    EXPECT_EQ(E_NOINTERFACE, m_service->QueryInterface(IID_IZRPBPluginInfo, other.AsOut()));
    EXPECT_EQ(nullptr, other.Get());
}

// The description of the thread's error object, which is taken; "" when there is none.
std::string TakenErrorText(std::string *source = nullptr)
{
    kit::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return "";
    kit::BString description, origin;
    info->GetDescription(&description);
    info->GetSource(&origin);
    if (source) *source = kit::ToUtf8(origin.Text());
    return kit::ToUtf8(description.Text());
}

TEST_F(ServiceTest, FailuresLeaveAnErrorObjectNamingTheMethodAndReturnTheirHresultUnchanged)
{
    SetErrorInfo(0, nullptr);
    kit::ComPtr<IZRPBPluginInfoEnumerator> plugins;
    EXPECT_EQ(CO_E_CLASSSTRING, m_service->EnumeratePluginsStr(Text("not a GUID").Get(), &plugins));
    std::string source;
    EXPECT_EQ("EnumeratePluginsStr: Invalid class string", TakenErrorText(&source));
    EXPECT_EQ("ZRPluginBase", source);

    EXPECT_EQ(E_POINTER, m_service->EnumeratePluginsStr(Text(ValidPlugin).Get(), nullptr));
    EXPECT_EQ(0u, TakenErrorText().rfind("EnumeratePluginsStr: ", 0));

    // The description objects name their own methods.
    kit::ComPtr<IZRPBPluginRegistration> registration = Open(Plugin(1), Category(1));
    ASSERT_TRUE(registration);
    EXPECT_EQ(E_INVALIDARG, registration->SetCompany(nullptr));
    EXPECT_EQ(0u, TakenErrorText().rfind("SetCompany: ", 0));

    ASSERT_EQ(S_OK, m_service->EnumeratePluginsStr(Text(ValidPlugin).Get(), &plugins));
    EXPECT_EQ("", TakenErrorText()) << "success leaves no error object";
}

TEST_F(ServiceTest, OpeningAnUnknownPairGivesAnEmptyWritableObjectAndWritesNothing)
{
    {
        kit::ComPtr<IZRPBPluginRegistration> registration = Open(Plugin(1), Category(1));
        ASSERT_TRUE(registration);
        kit::ComPtr<IZRPBPluginInfo> info = InfoOf(registration.Get());
        EXPECT_EQ("", CompanyOf(info.Get())); // and not null
        EXPECT_EQ("", ProductOf(info.Get()));
        EXPECT_TRUE(VisibleNamesOf(info.Get()).empty());
        EXPECT_TRUE(InterfacesOf(info.Get()).empty());
        EXPECT_EQ(S_OK, registration->SetCompany(Text("never committed").Get()));
    }
    EXPECT_FALSE(CatalogueExists());

    Register(Plugin(2), Category(1), "Other");
    const std::string before = CatalogueBytes();
    Open(Plugin(3), Category(2)).Reset();
    ForgetCachedCatalogue();
    EXPECT_EQ(before, CatalogueBytes()) << "neither the category nor the plugin key is written";
    EXPECT_EQ(1u, Enumerate(Category(1)).size());
    EXPECT_TRUE(Enumerate(Category(2)).empty());
}

TEST_F(ServiceTest, ReRegisteringStartsFromTheStoredDescription)
{
    {
        kit::ComPtr<IZRPBPluginRegistration> registration = Open(Plugin(1), Category(1));
        ASSERT_EQ(S_OK, registration->SetCompany(Text("Company").Get()));
        ASSERT_EQ(S_OK, registration->SetProduct(Text("Product").Get()));
        ASSERT_EQ(S_OK, registration->SetVisibleName(Text("en").Get(), Text("Name").Get()));
        ASSERT_EQ(S_OK, registration->SetDescription(Text("en").Get(), Text("Text").Get()));
        ASSERT_EQ(S_OK, registration->SetProperty(Text("SortOrder").Get(), Text("4").Get()));
        ASSERT_EQ(S_OK, registration->AddInterface(Plugin(9)));
        ASSERT_EQ(S_OK, registration->Commit());
    }
    ForgetCachedCatalogue();

    kit::ComPtr<IZRPBPluginRegistration> again = Open(Plugin(1), Category(1));
    kit::ComPtr<IZRPBPluginInfo> info = InfoOf(again.Get());
    EXPECT_EQ("Company", CompanyOf(info.Get()));
    EXPECT_EQ("Product", ProductOf(info.Get()));
    using Entries = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ((Entries{{"EN", "Name"}}), VisibleNamesOf(info.Get()));
    EXPECT_EQ((Entries{{"EN", "Text"}}), DescriptionsOf(info.Get()));
    EXPECT_EQ((Entries{{"SortOrder", "4"}}), PropertiesOf(info.Get()));
    EXPECT_EQ(std::vector<std::string>{GuidText(Plugin(9))}, InterfacesOf(info.Get()));

    // Amending keeps what is not changed.
    ASSERT_EQ(S_OK, again->SetVersion(Text("2.0").Get()));
    ASSERT_EQ(S_OK, again->Commit());
    ForgetCachedCatalogue();
    const auto items = Enumerate(Category(1));
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ("Company", CompanyOf(items[0].Get()));
    EXPECT_EQ(4, SortOrderOf(items[0].Get()));
}

TEST_F(ServiceTest, RemovalReportsWhetherThePluginWasThere)
{
    Register(Plugin(1), Category(1), "One");
    Register(Plugin(2), Category(1), "Two");

    EXPECT_EQ(S_OK, m_service->RemovePluginRegistration(Plugin(1), Category(1)));
    ForgetCachedCatalogue();
    const auto items = Enumerate(Category(1));
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ("Two", CompanyOf(items[0].Get()));
    EXPECT_EQ(S_FALSE, m_service->RemovePluginRegistration(Plugin(1), Category(1)));

    // The text form removes as well; the category key stays when it becomes empty.
    const kit::BString plugin = Text(GuidText(Plugin(2)).c_str());
    const kit::BString category = Text(GuidText(Category(1)).c_str());
    EXPECT_EQ(S_OK, m_service->RemovePluginRegistrationStr(plugin.Get(), category.Get()));
    ForgetCachedCatalogue();
    EXPECT_TRUE(Enumerate(Category(1)).empty());
    EXPECT_EQ("<XMLRegistry>\n"
              "    <Keys>\n"
              "        <Key Id=\"" + GuidText(Category(1)) + "\">\n"
              "            <Keys />\n"
              "        </Key>\n"
              "    </Keys>\n"
              "</XMLRegistry>\n",
              CatalogueBytes());
}

TEST_F(ServiceTest, RemovalUnderAMissingCategoryLeavesAnEmptyCategoryKey)
{
    EXPECT_EQ(S_FALSE, m_service->RemovePluginRegistration(Plugin(1), Category(7)));
    EXPECT_EQ("<XMLRegistry>\n"
              "    <Keys>\n"
              "        <Key Id=\"" + GuidText(Category(7)) + "\" />\n"
              "    </Keys>\n"
              "</XMLRegistry>\n",
              CatalogueBytes());
}

TEST_F(ServiceTest, NullCategoryAddressesTheRootKey)
{
    Register(Plugin(1), Category(1), "In one");
    Register(Plugin(2), Category(1), "Also in one");
    Register(Plugin(3), Category(2), "In two");

    // Listing the root lists the categories, each as an item of its own.
    const auto categories = Enumerate(GUID_NULL);
    ASSERT_EQ(2u, categories.size());
    GUID plugin, category;
    ASSERT_EQ(S_OK, categories[0]->GetPluginClsid(&plugin));
    ASSERT_EQ(S_OK, categories[0]->GetCategory(&category));
    EXPECT_TRUE(IsEqualGUID(Category(1), plugin));
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, category));
    EXPECT_EQ(0x7FFFFFFF, SortOrderOf(categories[0].Get()));

    // Removing under the root removes a whole category.
    EXPECT_EQ(S_OK, m_service->RemovePluginRegistration(Category(1), GUID_NULL));
    ForgetCachedCatalogue();
    EXPECT_TRUE(Enumerate(Category(1)).empty());
    EXPECT_EQ(1u, Enumerate(Category(2)).size());

    // A description opened under the root is the root's own.
    Register(Plugin(4), GUID_NULL, "At the root");
    ForgetCachedCatalogue();
    EXPECT_EQ("At the root", CompanyOf(InfoOf(Open(Plugin(5), GUID_NULL).Get()).Get()));
    EXPECT_EQ(0u, CatalogueBytes().find("<XMLRegistry>\n    <Keys>"));
    EXPECT_NE(std::string::npos, CatalogueBytes().find("    <Values>\n        <Value Id=\"Company\" Content=\"At the root\" />"));
}

TEST_F(ServiceTest, ListingAMissingCategoryGivesAnEmptyEnumeratorAndWritesNothing)
{
    kit::ComPtr<IZRPBPluginInfoEnumerator> enumerator;
    ASSERT_EQ(S_OK, m_service->EnumeratePlugins(Category(3), &enumerator));
    VARIANT_BOOL more = VARIANT_TRUE;
    EXPECT_EQ(S_OK, enumerator->MoveNext(&more));
    EXPECT_EQ(VARIANT_FALSE, more);
    enumerator.Reset();
    EXPECT_FALSE(CatalogueExists());
}

// A catalogue file that is there but cannot be read is no empty catalogue: every path says
// so, hands out nothing and writes nothing. A folder in its place is unreadable on every
// platform and for every user.
TEST_F(ServiceTest, ACatalogueThatCannotBeReadFailsEveryPathAndHandsOutNothing)
{
    std::filesystem::create_directory(m_catalogue);
    ForgetCachedCatalogue();
    const HRESULT denied = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    for (const GUID &category : {Category(1), GUID_NULL}) {
        IZRPBPluginInfoEnumerator *enumerator = Poison<IZRPBPluginInfoEnumerator>();
        EXPECT_EQ(denied, m_service->EnumeratePlugins(category, &enumerator));
        EXPECT_EQ(nullptr, enumerator);
    }
    IZRPBPluginRegistration *registration = Poison<IZRPBPluginRegistration>();
    EXPECT_EQ(denied, m_service->CreatePluginRegistration(Plugin(1), Category(1), &registration));
    EXPECT_EQ(nullptr, registration);
    EXPECT_EQ(denied, m_service->RemovePluginRegistration(Plugin(1), Category(1)));
    EXPECT_TRUE(std::filesystem::is_directory(m_catalogue));
    std::filesystem::remove(m_catalogue);
}

TEST_F(ServiceTest, ListsInSortOrderWithTiesInKeyOrder)
{
    Register(Plugin(1), Category(1), "five", "5");
    Register(Plugin(2), Category(1), "first one", "1");
    Register(Plugin(3), Category(1), "none");
    Register(Plugin(4), Category(1), "second one", "1");
    ForgetCachedCatalogue();

    std::vector<std::string> order;
    for (const auto &item : Enumerate(Category(1))) order.push_back(CompanyOf(item.Get()));
    EXPECT_EQ((std::vector<std::string>{"first one", "second one", "five", "none"}), order);
}

TEST_F(ServiceTest, ListingSkipsKeysThatAreNotPluginsAndUsesTheFirstOfTwins)
{
    WriteCatalogue(Fixture("odd_category.cfg"));
    kit::ComPtr<IZRPBPluginInfoEnumerator> enumerator;
    ASSERT_EQ(S_OK, m_service->EnumeratePluginsStr(Text("{c0000001-7777-4888-9999-aaaabbbbcccc}").Get(), &enumerator));
    std::vector<std::string> seen;
    for (const auto &item : Drain(enumerator.Get())) seen.push_back(PluginTextOf(item.Get()) + " " + CompanyOf(item.Get()));
    // A name listed twice is loaded from its first key both times, as opening it by name would.
    EXPECT_EQ((std::vector<std::string>{"{5A000001-1111-4222-8333-444455556666} First",
                                        "{5A000002-1111-4222-8333-444455556666} Twin",
                                        "{5A000002-1111-4222-8333-444455556666} Twin"}),
              seen);
}

TEST_F(ServiceTest, EnumeratedItemsAreReadOnlyAndOpenedOnesWritable)
{
    Register(Plugin(1), Category(1), "One");
    const auto items = Enumerate(Category(1));
    ASSERT_EQ(1u, items.size());
    IZRPBPluginRegistration *writer = Poison<IZRPBPluginRegistration>();
    EXPECT_EQ(E_NOINTERFACE, items[0]->QueryInterface(IID_IZRPBPluginRegistration, reinterpret_cast<void **>(&writer)));
    EXPECT_EQ(nullptr, writer);

    // Late-bound callers and the identity reach the reading face.
    kit::ComPtr<IUnknown> dispatch, identity;
    ASSERT_EQ(S_OK, items[0]->QueryInterface(IID_IDispatch, dispatch.AsOut()));
    ASSERT_EQ(S_OK, items[0]->QueryInterface(IID_IUnknown, identity.AsOut()));
    EXPECT_EQ(static_cast<IUnknown *>(items[0].Get()), dispatch.Get());
    EXPECT_EQ(static_cast<IUnknown *>(items[0].Get()), identity.Get());

    kit::ComPtr<IZRPBPluginRegistration> opened = Open(Plugin(1), Category(1));
    kit::ComPtr<IZRPBPluginRegistration> again;
    EXPECT_EQ(S_OK, InfoOf(opened.Get())->QueryInterface(IID_IZRPBPluginRegistration, again.AsOut()));
    EXPECT_EQ(opened.Get(), again.Get());
}

} // namespace
} // namespace regtest

namespace regtest {
namespace {

struct RunnerCall {
    std::string folder, extension;
    VARIANT_BOOL recurse = VARIANT_FALSE;
    LONG traceFlags = -1;
    int calls = 0;
};
RunnerCall g_runnerCall;

HRESULT RecordingRunner(BSTR folder, BSTR extension, VARIANT_BOOL recurse, LONG traceFlags)
{
    g_runnerCall = {Utf8(folder), Utf8(extension), recurse, traceFlags, g_runnerCall.calls + 1};
    return S_FALSE;
}

class InstallationHelperTest : public RegistrationTest {
protected:
    void TearDown() override
    {
        SetPluginInstallationRunner(nullptr);
        RegistrationTest::TearDown();
    }
};

TEST_F(InstallationHelperTest, BothFacesRunTheInstallationTheModuleHandsOver)
{
    kit::ComPtr<IZRPBInstallationHelperEx> helper;
    ASSERT_EQ(S_OK, m_service->QueryInterface(IID_IZRPBInstallationHelperEx, helper.AsOut()));
    EXPECT_EQ(E_NOTIMPL, helper->InstallPluginsEx(nullptr, nullptr, VARIANT_FALSE, 1)) << "nothing handed over yet";

    SetPluginInstallationRunner(&RecordingRunner);
    g_runnerCall = {};
    EXPECT_EQ(S_FALSE, helper->InstallPlugins(Text("plugins").Get(), Text(".dll").Get(), VARIANT_TRUE));
    EXPECT_EQ(1, g_runnerCall.calls);
    EXPECT_EQ("plugins", g_runnerCall.folder);
    EXPECT_EQ(".dll", g_runnerCall.extension);
    EXPECT_EQ(VARIANT_TRUE, g_runnerCall.recurse);
    EXPECT_EQ(0, g_runnerCall.traceFlags) << "the plain form traces nothing";

    EXPECT_EQ(S_FALSE, helper->InstallPluginsEx(nullptr, nullptr, VARIANT_FALSE, 3));
    EXPECT_EQ(2, g_runnerCall.calls);
    EXPECT_EQ(3, g_runnerCall.traceFlags);
}

} // namespace
} // namespace regtest
