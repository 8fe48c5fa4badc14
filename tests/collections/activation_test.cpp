// The module registered as a COM server: what self-registration writes and removes, and
// activation by CoCreateInstance from a multithreaded and from a single-threaded apartment,
// where clients on win32 reach the free-threaded objects through the module's proxies.
#include "collections_client.h"
#include "platform_facts.h"

#include "kit/handles.h"
#include "kit/text_conversion.h"

#include <functional>
#include <optional>
#include <thread>

namespace {

struct RegisteredClass {
    const CLSID *clsid;
    const char *key;
    const char *name;
};

const RegisteredClass kClasses[] = {
    {&CLSID_ZRStringMap, "CLSID\\{C0275218-F46E-4597-9A6B-9C3BD0755628}", "ZRStringMap Class"},
    {&CLSID_ZRStringList, "CLSID\\{8FA621A8-EC44-40FB-A37F-9DCFCAEF2A64}", "ZRStringList Class"},
};

// The interfaces whose proxies and stubs the module carries, under HKEY_CLASSES_ROOT.
const char *const kInterfaceKeys[] = {
    "Interface\\{A148C163-C11F-41A2-B7EA-295FB7528FCA}",
    "Interface\\{69E8B5A0-7072-4108-98AA-48CB86E9376F}",
    "Interface\\{FE0591A1-C74C-4FBF-AEC4-6FDACB954CA1}",
    "Interface\\{84DCE33E-7598-44D5-982B-7E13479591C3}",
};

// IMultiQI, which COM's proxies answer and the module's objects do not.
const IID kIidMultiQI = {0x00000020, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

bool KeyExists(const std::string &path)
{
    kit::RegistryKey key;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, kit::FromUtf8(path).c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
}

// A REG_SZ value of HKEY_CLASSES_ROOT\path; "" names the default value.
std::optional<std::string> ReadText(const std::string &path, const std::string &name)
{
    kit::RegistryKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kit::FromUtf8(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    kit::WString valueName = kit::FromUtf8(name);
    std::vector<WCHAR> data(2048);
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(data.size() * sizeof(WCHAR));
    if (RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(data.data()),
                         &size) != ERROR_SUCCESS)
        return std::nullopt;
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type) << path << " " << name;
    kit::WString text(data.data(), size / sizeof(WCHAR));
    while (!text.empty() && text.back() == 0) text.pop_back();
    return Utf8(text);
}

// Runs body on a new thread inside an apartment of the given model, as a client thread would.
void InApartment(DWORD model, const std::function<void()> &body)
{
    std::thread thread([&] {
        const kit::Apartment apartment = kit::EnterApartment(model);
        ASSERT_HR(S_OK, apartment.Get());
        body();
    });
    thread.join();
}

bool IsProxy(IUnknown *object)
{
    kit::ComPtr<IUnknown> multiQI;
    return SUCCEEDED(object->QueryInterface(kIidMultiQI, multiQI.AsOut()));
}

class RegisteredModule : public ::testing::Test {
protected:
    const CollectionsModule &module = CollectionsModule::Get();

    void SetUp() override { ASSERT_HR(S_OK, module.Register()); }
    void TearDown() override { EXPECT_HR(S_OK, module.Unregister()); }
};

const DWORD kApartments[] = {COINIT_MULTITHREADED, COINIT_APARTMENTTHREADED};

TEST_F(RegisteredModule, BothClassesAreRegisteredFreeThreadedAtTheModulesPathWithTheirProxies)
{
    ASSERT_FALSE(module.Path().empty());
    for (const RegisteredClass &entry : kClasses) {
        EXPECT_EQ(entry.name, ReadText(entry.key, "").value_or("<missing>"));
        std::string server = std::string(entry.key) + "\\InprocServer32";
        EXPECT_EQ(Utf8(module.Path()), ReadText(server, "").value_or("<missing>"));
        EXPECT_EQ("Free", ReadText(server, "ThreadingModel").value_or("<missing>"));
    }
    for (const char *key : kInterfaceKeys)
        EXPECT_EQ(kStaClientsUseProxies, KeyExists(std::string(key) + "\\ProxyStubClsid32")) << key;
}

TEST_F(RegisteredModule, EachClassHasAVersionedAndAVersionIndependentProgId)
{
    const struct {
        const char *progId;
        const char *clsid;
    } names[] = {
        {"ZRCollections.StringMap", "{C0275218-F46E-4597-9A6B-9C3BD0755628}"},
        {"ZRCollections.StringList", "{8FA621A8-EC44-40FB-A37F-9DCFCAEF2A64}"},
    };
    for (const auto &name : names) {
        const std::string versioned = std::string(name.progId) + ".1";
        EXPECT_EQ(name.clsid, ReadText(versioned + "\\CLSID", "").value_or("<missing>")) << versioned;
        EXPECT_EQ(name.clsid, ReadText(std::string(name.progId) + "\\CLSID", "").value_or("<missing>"));
        EXPECT_EQ(versioned, ReadText(std::string(name.progId) + "\\CurVer", "").value_or("<missing>"));
    }
    ASSERT_HR(S_OK, module.Unregister());
    for (const auto &name : names) {
        EXPECT_FALSE(KeyExists(name.progId)) << name.progId;
        EXPECT_FALSE(KeyExists(std::string(name.progId) + ".1")) << name.progId;
    }
}

TEST_F(RegisteredModule, RegisteringAgainReplacesEachClassKeyAsAWhole)
{
    const RegisteredClass &map = kClasses[0];
    {
        kit::RegistryKey key;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, kit::FromUtf8(map.key).c_str(), 0,
                                               KEY_READ | KEY_WRITE, &key));
        const WCHAR stale[] = OLESTR("stale");
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key.Get(), OLESTR("Extra"), 0, REG_SZ,
                                                reinterpret_cast<const BYTE *>(stale), sizeof stale));
    }
    ASSERT_EQ("stale", ReadText(map.key, "Extra").value_or("<missing>"));
    ASSERT_HR(S_OK, module.Register());
    EXPECT_FALSE(ReadText(map.key, "Extra"));
    EXPECT_EQ(map.name, ReadText(map.key, "").value_or("<missing>"));
}

TEST_F(RegisteredModule, UnregisteringRemovesClassesAndProxiesAndKeepsTheClsidKey)
{
    ASSERT_HR(S_OK, module.Unregister());
    for (const RegisteredClass &entry : kClasses) EXPECT_FALSE(KeyExists(entry.key)) << entry.key;
    for (const char *key : kInterfaceKeys) EXPECT_FALSE(KeyExists(key)) << key;
    EXPECT_TRUE(KeyExists("CLSID"));
    // The fixture unregisters once more: a second run finds nothing to do and succeeds.
}

TEST_F(RegisteredModule, ClientsInEitherApartmentCreateAndUseBothClasses)
{
    for (DWORD model : kApartments) {
        SCOPED_TRACE(model == COINIT_MULTITHREADED ? "multithreaded apartment" : "single-threaded apartment");
        InApartment(model, [&] {
            kit::ComPtr<IZRStringMapBuilder> map;
            // CLSCTX_ALL, as the plugin catalogue asks for the collections.
            ASSERT_HR(S_OK, CoCreateInstance(CLSID_ZRStringMap, nullptr, CLSCTX_ALL, IID_IZRStringMapBuilder,
                                             map.AsOut()));
            EXPECT_HR(S_OK, map->Add(Bstr("Key").Get(), Bstr("Value").Get()));
            EXPECT_HR(S_OK, map->Add(Bstr("Other").Get(), Bstr("2").Get()));
            EXPECT_EQ((std::vector<std::string>{"Key", "Other"}), KeysOf(map.Get()));
            EXPECT_EQ("Value", ValueOf(map.Get(), "Key"));
            kit::BString missing;
            EXPECT_HR(S_FALSE, map->GetValue(Bstr("none").Get(), &missing));
            EXPECT_EQ(0u, missing.Length());
            EXPECT_EQ(model == COINIT_APARTMENTTHREADED && kStaClientsUseProxies, IsProxy(map.Get()));

            kit::ComPtr<IZRStringListBuilder> list;
            ASSERT_HR(S_OK, CoCreateInstance(CLSID_ZRStringList, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IZRStringListBuilder, list.AsOut()));
            AddAll(list.Get(), {"b", "c"});
            EXPECT_HR(S_OK, list->Insert(0, Bstr("a").Get()));
            EXPECT_HR(E_INVALIDARG, list->Remove(3));
            kit::ComPtr<IZRStringList> snapshot;
            ASSERT_HR(S_OK, list->GetList(&snapshot));
            ASSERT_TRUE(snapshot);
            EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), ItemsOf(snapshot.Get()));
            EXPECT_EQ(model == COINIT_APARTMENTTHREADED && kStaClientsUseProxies, IsProxy(snapshot.Get()));
        });
    }
}

TEST_F(RegisteredModule, TheListBuilderIsReachableThroughIDispatch)
{
    for (DWORD model : kApartments) {
        SCOPED_TRACE(model == COINIT_MULTITHREADED ? "multithreaded apartment" : "single-threaded apartment");
        InApartment(model, [&] {
            kit::ComPtr<IZRStringListBuilder> list;
            ASSERT_HR(S_OK, CoCreateInstance(CLSID_ZRStringList, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IZRStringListBuilder, list.AsOut()));
            kit::ComPtr<IDispatch> dispatch;
            ASSERT_HR(S_OK, list.QueryInterface(IID_IDispatch, dispatch));

            OLECHAR addName[] = OLESTR("Add");
            LPOLESTR names[] = {addName};
            DISPID add = DISPID_UNKNOWN;
            HRESULT found = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &add);
            if (!kTypeLibrariesExist) {
                EXPECT_HR(TYPE_E_LIBNOTREGISTERED, found);
                return;
            }
            ASSERT_HR(S_OK, found);

            kit::BString text = Bstr("late bound");
            VARIANTARG argument;
            VariantInit(&argument);
            V_VT(&argument) = VT_BSTR;
            V_BSTR(&argument) = text.Get();
            DISPPARAMS parameters = {&argument, nullptr, 1, 0};
            EXPECT_HR(S_OK, dispatch->Invoke(add, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters,
                                             nullptr, nullptr, nullptr));
            kit::ComPtr<IZRStringList> snapshot;
            ASSERT_HR(S_OK, list->GetList(&snapshot));
            EXPECT_EQ((std::vector<std::string>{"late bound"}), ItemsOf(snapshot.Get()));
        });
    }
}

} // namespace
