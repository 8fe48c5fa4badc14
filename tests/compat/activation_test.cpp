// COM activation: apartments, class objects registered in the process, and in-process
// servers found through HKEY_CLASSES_ROOT and kept until CoFreeUnusedLibraries.
#include "test_server.h"

#include "kit/handles.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <iterator>
#include <string>
#include <thread>

namespace {

std::u16string Widen(const std::string &text) { return std::u16string(text.begin(), text.end()); }

std::u16string GuidText(REFGUID guid)
{
    OLECHAR text[40];
    StringFromGUID2(guid, text, static_cast<int>(std::size(text)));
    return text;
}

template <class F>
void OnOwnThread(F body)
{
    std::thread thread(body);
    thread.join();
}

bool ModuleLoaded(const char *path)
{
    void *handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// A class object of the test's own, counting its references.
class LocalFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
        *out = static_cast<IClassFactory *>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *, REFIID iid, void **out) override
    {
        ++created;
        return QueryInterface(iid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

    std::atomic<ULONG> refs{1};
    int created = 0;
};

// {0D9C3B6E-2F47-4A81-B5E2-91C4D7A3F608}: registered nowhere.
constexpr CLSID kUnregistered = {0x0D9C3B6E, 0x2F47, 0x4A81, {0xB5, 0xE2, 0x91, 0xC4, 0xD7, 0xA3, 0xF6, 0x08}};
// {6B2E9F14-C3A7-4D58-8E01-A7F3B2C4D5E6}: a class whose server entry is set per test.
constexpr CLSID kBroken = {0x6B2E9F14, 0xC3A7, 0x4D58, {0x8E, 0x01, 0xA7, 0xF3, 0xB2, 0xC4, 0xD5, 0xE6}};

TEST(ApartmentTest, EntriesAreCountedPerThreadAndKeepTheirModel)
{
    OnOwnThread([] {
        EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitialize(nullptr));
        CoUninitialize();
        EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitialize(nullptr)) << "one entry is still open";
        CoUninitialize();
        EXPECT_EQ(S_OK, CoInitialize(nullptr));
        OnOwnThread([] { EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED)) << "another thread"; });
        CoUninitialize();
        CoUninitialize(); // one too many is harmless
        int reserved = 0;
        EXPECT_EQ(E_INVALIDARG, CoInitializeEx(&reserved, COINIT_MULTITHREADED));
    });
}

TEST(ApartmentTest, ActivationNeedsAnApartmentOrTheProcessMultithreadedOne)
{
    void *object = reinterpret_cast<void *>(1);
    OnOwnThread([&] { EXPECT_EQ(CO_E_NOTINITIALIZED, CoGetClassObject(kUnregistered, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &object)); });
    EXPECT_EQ(nullptr, object);

    // A single-threaded apartment elsewhere gives this thread nothing...
    std::atomic<int> stage{0};
    std::thread sta([&] {
        CoInitialize(nullptr);
        stage = 1;
        while (stage != 2) std::this_thread::yield();
        CoUninitialize();
    });
    while (stage != 1) std::this_thread::yield();
    EXPECT_EQ(CO_E_NOTINITIALIZED, CoCreateInstance(kUnregistered, nullptr, CLSCTX_ALL, IID_IUnknown, &object));
    stage = 2;
    sta.join();

    // ...while a multithreaded one lets every thread of the process in.
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    OnOwnThread([&] { EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(kUnregistered, nullptr, CLSCTX_ALL, IID_IUnknown, &object)); });
    CoUninitialize();
}

class ActivationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_apartment = kit::EnterApartment(COINIT_MULTITHREADED);
        ASSERT_EQ(S_OK, m_apartment.Get());
        // Written in lower case: the lookup must not depend on the case of the GUID text.
        std::u16string clsid = GuidText(CLSID_CompatTestServer);
        for (char16_t &c : clsid)
            if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c + 32);
        m_serverKey = u"CLSID\\" + clsid;
        ASSERT_EQ(ERROR_SUCCESS, SetServer(m_serverKey, Widen(COMPAT_TEST_SERVER_PATH)));
    }
    void TearDown() override
    {
        CoFreeUnusedLibraries();
        RegDeleteTreeW(HKEY_CLASSES_ROOT, m_serverKey.c_str());
        RegDeleteTreeW(HKEY_CLASSES_ROOT, (u"CLSID\\" + GuidText(kBroken)).c_str());
        m_apartment.Reset();
    }

    static LSTATUS SetServer(const std::u16string &classKey, const std::u16string &path)
    {
        kit::RegistryKey key;
        std::u16string subkey = classKey + u"\\InprocServer32";
        LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                         &key, nullptr);
        if (status != ERROR_SUCCESS) return status;
        return RegSetValueExW(key.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(path.c_str()),
                              static_cast<DWORD>((path.size() + 1) * sizeof(char16_t)));
    }

    std::u16string m_serverKey;
    kit::Apartment m_apartment;
};

TEST_F(ActivationTest, RegisteredServerIsLoadedAndItsObjectsWork)
{
    ICompatTestCounter *counter = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CompatTestServer, nullptr, CLSCTX_INPROC_SERVER, IID_ICompatTestCounter,
                                     reinterpret_cast<void **>(&counter)));
    LONG answer = 0;
    EXPECT_EQ(S_OK, counter->Answer(&answer));
    EXPECT_EQ(kCompatTestServerAnswer, answer);
    counter->Release();

    IClassFactory *factory = nullptr;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_CompatTestServer, CLSCTX_ALL, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void **>(&factory)));
    void *object = reinterpret_cast<void *>(1);
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(factory, IID_IUnknown, &object));
    factory->Release();
    object = reinterpret_cast<void *>(1);
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_CompatTestServer, reinterpret_cast<IUnknown *>(factory),
                                                      CLSCTX_INPROC_SERVER, IID_IUnknown, &object));
    EXPECT_EQ(nullptr, object);
    object = reinterpret_cast<void *>(1);
    EXPECT_EQ(E_NOINTERFACE, CoCreateInstance(CLSID_CompatTestServer, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                              &object));
    EXPECT_EQ(nullptr, object);
}

TEST_F(ActivationTest, ServerStaysLoadedUntilItAgreesToUnload)
{
    ICompatTestCounter *counter = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CompatTestServer, nullptr, CLSCTX_INPROC_SERVER, IID_ICompatTestCounter,
                                     reinterpret_cast<void **>(&counter)));
    EXPECT_TRUE(ModuleLoaded(COMPAT_TEST_SERVER_PATH));
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ModuleLoaded(COMPAT_TEST_SERVER_PATH)) << "an object is alive";
    LONG answer = 0;
    EXPECT_EQ(S_OK, counter->Answer(&answer));
    counter->Release();
    EXPECT_TRUE(ModuleLoaded(COMPAT_TEST_SERVER_PATH)) << "kept until asked";
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ModuleLoaded(COMPAT_TEST_SERVER_PATH));

    // And it comes back on the next activation.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CompatTestServer, nullptr, CLSCTX_INPROC_SERVER, IID_ICompatTestCounter,
                                     reinterpret_cast<void **>(&counter)));
    counter->Release();
}

TEST_F(ActivationTest, FailuresNameTheirCauseAndNullTheOutPointer)
{
    struct Case {
        const char *what;
        const char *server; // null: no server entry at all
        DWORD context;
        HRESULT expected;
    };
    const Case cases[] = {
        {"no entry", nullptr, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
        {"module missing", "/nonexistent/compat_missing_server.so", CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND},
        {"empty server path", "", CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND},
        {"module without DllGetClassObject", COMPAT_WINCOMPAT_PATH, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL},
        {"only out-of-process servers asked for", COMPAT_TEST_SERVER_PATH, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
        {"server that does not know the class", COMPAT_TEST_SERVER_PATH, CLSCTX_ALL, CLASS_E_CLASSNOTAVAILABLE},
    };
    std::u16string brokenKey = u"CLSID\\" + GuidText(kBroken);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, brokenKey.c_str());
        if (c.server) {
            ASSERT_EQ(ERROR_SUCCESS, SetServer(brokenKey, Widen(c.server)));
        }
        void *object = reinterpret_cast<void *>(1);
        EXPECT_EQ(c.expected, CoCreateInstance(kBroken, nullptr, c.context, IID_IUnknown, &object));
        EXPECT_EQ(nullptr, object);
        object = reinterpret_cast<void *>(1);
        EXPECT_EQ(c.expected, CoGetClassObject(kBroken, c.context, nullptr, IID_IClassFactory, &object));
        EXPECT_EQ(nullptr, object);
    }
    EXPECT_EQ(E_POINTER, CoCreateInstance(CLSID_CompatTestServer, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr));
    EXPECT_EQ(E_POINTER, CoGetClassObject(CLSID_CompatTestServer, CLSCTX_ALL, nullptr, IID_IClassFactory, nullptr));

    void *git = reinterpret_cast<void *>(1);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                                    IID_IGlobalInterfaceTable, &git));
    EXPECT_EQ(nullptr, git);
}

TEST_F(ActivationTest, ProcessClassObjectsComeFirstAndAreHeldWhileRegistered)
{
    LocalFactory local;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_CompatTestServer, &local, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &cookie));
    EXPECT_NE(0u, cookie);
    EXPECT_EQ(2u, local.refs.load());

    IClassFactory *factory = nullptr;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_CompatTestServer, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void **>(&factory)));
    EXPECT_EQ(static_cast<IClassFactory *>(&local), factory);
    factory->Release();
    IUnknown *made = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CompatTestServer, nullptr, CLSCTX_ALL, IID_IUnknown,
                                     reinterpret_cast<void **>(&made)));
    made->Release();
    EXPECT_EQ(1, local.created);
    EXPECT_EQ(2u, local.refs.load()) << "the factory taken for CoCreateInstance is released";

    // The registration is for in-process use only.
    void *object = reinterpret_cast<void *>(1);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoGetClassObject(CLSID_CompatTestServer, CLSCTX_LOCAL_SERVER, nullptr,
                                                    IID_IClassFactory, &object));
    EXPECT_EQ(E_NOINTERFACE, CoGetClassObject(CLSID_CompatTestServer, CLSCTX_INPROC_SERVER, nullptr, IID_IDispatch,
                                              &object));
    EXPECT_EQ(nullptr, object);

    EXPECT_EQ(S_OK, CoRevokeClassObject(cookie));
    EXPECT_EQ(1u, local.refs.load());
    EXPECT_EQ(CO_E_OBJNOTREG, CoRevokeClassObject(cookie));
    EXPECT_EQ(CO_E_OBJNOTREG, CoRevokeClassObject(0xBADC0DE));

    // Revoked, the class falls back to its registered server.
    ICompatTestCounter *counter = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CompatTestServer, nullptr, CLSCTX_INPROC_SERVER, IID_ICompatTestCounter,
                                     reinterpret_cast<void **>(&counter)));
    counter->Release();
    EXPECT_EQ(1, local.created);

    EXPECT_EQ(E_INVALIDARG, CoRegisterClassObject(CLSID_CompatTestServer, nullptr, CLSCTX_INPROC_SERVER, 0, &cookie));
    EXPECT_EQ(E_INVALIDARG, CoRegisterClassObject(CLSID_CompatTestServer, &local, CLSCTX_INPROC_SERVER, 0, nullptr));
}

} // namespace
