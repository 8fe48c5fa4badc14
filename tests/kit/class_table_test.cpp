// The class table behind DllGetClassObject and DllCanUnloadNow, the module's termination list
// and its Global Interface Table.
#include "kit/com_ptr.h"
#include "kit/dll_module.h"
#include "kit/handles.h"
#include "probe_object.h"
#include "test_module.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(DllGetClassObject, GivesTheSameClassObjectEveryTime)
{
    kit::ComPtr<IClassFactory> first, second;
    ASSERT_HR(S_OK, g_testModule.DllGetClassObject(CLSID_KitProbe, IID_IClassFactory, first.AsOut()));
    ASSERT_HR(S_OK, g_testModule.DllGetClassObject(CLSID_KitProbe, IID_IClassFactory, second.AsOut()));
    EXPECT_EQ(first.Get(), second.Get());

    kit::ComPtr<IZRPBPluginInfoEnumerator> probe;
    ASSERT_HR(S_OK, first->CreateInstance(nullptr, IID_IZRPBPluginInfoEnumerator, probe.AsOut()));
    EXPECT_TRUE(probe);
}

TEST(DllGetClassObject, FailuresNullTheOutPointer)
{
    struct Case {
        const char *what;
        const CLSID *clsid;
        const IID *iid;
        HRESULT expected;
    } cases[] = {
        {"unknown class", &CLSID_ZRPBRegistration, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {"null class", &GUID_NULL, &IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
        {"interface the class object lacks", &CLSID_KitProbe, &IID_IDispatch, E_NOINTERFACE},
    };
    for (const Case &c : cases) {
        void *out = &cases;
        EXPECT_HR(c.expected, g_testModule.DllGetClassObject(*c.clsid, *c.iid, &out)) << c.what;
        EXPECT_EQ(nullptr, out) << c.what;
    }
    EXPECT_HR(E_POINTER, g_testModule.DllGetClassObject(CLSID_KitProbe, IID_IClassFactory, nullptr));
}

TEST(DllCanUnloadNow, FollowsTheModuleLocks)
{
    ASSERT_HR(S_OK, g_testModule.DllCanUnloadNow()) << "nothing held at the start";
    kit::ComPtr<IClassFactory> factory;
    ASSERT_HR(S_OK, g_testModule.DllGetClassObject(CLSID_KitProbe, IID_IClassFactory, factory.AsOut()));
    EXPECT_HR(S_FALSE, g_testModule.DllCanUnloadNow()) << "a client holds the class object";

    EXPECT_HR(S_OK, factory->LockServer(TRUE));
    kit::ComPtr<IUnknown> probe;
    ASSERT_HR(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, probe.AsOut()));
    factory.Reset();
    EXPECT_HR(S_FALSE, g_testModule.DllCanUnloadNow()) << "LockServer and a live object";

    kit::ComPtr<IClassFactory> again;
    ASSERT_HR(S_OK, g_testModule.DllGetClassObject(CLSID_KitProbe, IID_IClassFactory, again.AsOut()));
    EXPECT_HR(S_OK, again->LockServer(FALSE));
    again.Reset();
    EXPECT_HR(S_FALSE, g_testModule.DllCanUnloadNow()) << "the live object";
    probe.Reset();
    EXPECT_HR(S_OK, g_testModule.DllCanUnloadNow());
}

// Class objects that count how often they are made, slowly enough for racing threads to meet.
std::atomic<int> g_classObjectsMade{0};

HRESULT SlowClassObjectCreator(void *pv, REFIID riid, LPVOID *ppv)
{
    ++g_classObjectsMade;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return CProbe::ClassFactoryCreatorClass::CreateInstance(pv, riid, ppv);
}

HRESULT FailingClassObjectCreator(void *, REFIID, LPVOID *ppv)
{
    *ppv = nullptr;
    return E_OUTOFMEMORY;
}

TEST(ClassTable, RacingThreadsMakeTheClassObjectOnce)
{
    g_classObjectsMade = 0;
    kit::ClassTableEntry entries[] = {kit::ClassEntry<CProbe>()};
    entries[0].pfnGetClassObject = &SlowClassObjectCreator;
    CAtlComModule table(entries);
    ASSERT_TRUE(table.IsInitialized());

    constexpr int threadCount = 8;
    std::vector<IClassFactory *> got(threadCount, nullptr);
    std::vector<HRESULT> results(threadCount, E_FAIL);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            results[i] = table.GetClassObject(CLSID_KitProbe, IID_IClassFactory, reinterpret_cast<void **>(&got[i]));
        });
    }
    go = true;
    for (std::thread &t : threads) t.join();

    EXPECT_EQ(1, g_classObjectsMade);
    for (int i = 0; i < threadCount; ++i) {
        EXPECT_HR(S_OK, results[i]);
        EXPECT_EQ(got[0], got[i]);
    }
    EXPECT_EQ(ULONG(threadCount + 1), RefCount(got[0])) << "each thread's and the table's";
    for (IClassFactory *factory : got) factory->Release();
}

TEST(ClassTable, AFailedCreationIsReturnedAndNotCached)
{
    kit::ClassTableEntry entries[] = {kit::ClassEntry<CProbe>()};
    entries[0].pfnGetClassObject = &FailingClassObjectCreator;
    CAtlComModule table(entries);
    void *out = &entries;
    EXPECT_HR(E_OUTOFMEMORY, table.GetClassObject(CLSID_KitProbe, IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(nullptr, entries[0].pCF.load());

    entries[0].pfnGetClassObject = &CProbe::ClassFactoryCreatorClass::CreateInstance;
    kit::ComPtr<IClassFactory> factory;
    EXPECT_HR(S_OK, table.GetClassObject(CLSID_KitProbe, IID_IClassFactory, factory.AsOut()));
}

TEST(ClassTable, AnEntryWithoutClassObjectCreatorIsNotAvailable)
{
    kit::ClassTableEntry entries[] = {kit::ClassEntry<CProbe>()};
    entries[0].pfnGetClassObject = nullptr;
    CAtlComModule table(entries);
    void *out = &entries;
    EXPECT_HR(CLASS_E_CLASSNOTAVAILABLE, table.GetClassObject(CLSID_KitProbe, IID_IUnknown, &out));
    EXPECT_EQ(nullptr, out);
}

TEST(ClassTable, TermReleasesTheClassObjectsAndLeavesTheTableUnusable)
{
    kit::ClassTableEntry entries[] = {kit::ClassEntry<CProbe>()};
    CAtlComModule table(entries);
    kit::ComPtr<IClassFactory> client;
    ASSERT_HR(S_OK, table.GetClassObject(CLSID_KitProbe, IID_IClassFactory, client.AsOut()));
    EXPECT_EQ(2u, RefCount(client.Get()));
    table.Term();
    EXPECT_EQ(nullptr, entries[0].pCF.load());
    EXPECT_EQ(1u, RefCount(client.Get())) << "the client's reference is all that is left";

    void *out = &entries;
    EXPECT_HR(E_UNEXPECTED, table.GetClassObject(CLSID_KitProbe, IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
}

// Start and stop hooks of the class table, seen through a module object of a test's own.
std::vector<bool> g_objectMainCalls;

class CHookedProbe : public CProbe {
public:
    static void ObjectMain(bool starting) noexcept { g_objectMainCalls.push_back(starting); }
};

class CLocalModule : public CAtlDllModuleT<CLocalModule> {
public:
    static std::span<kit::ClassTableEntry> GetObjectMap()
    {
        static kit::ClassTableEntry entries[] = {kit::ClassEntry<CHookedProbe>(102), kit::ClassEntry<CProbe>(),
                                              kit::ClassEntry<CProbe>(103)};
        return entries;
    }
    HRESULT AddCommonRGSReplacements(CRegObject &) override { return S_OK; }

    HRESULT UpdateRegistryFromScript(UINT id, bool registering)
    {
        scriptsRun.push_back(registering ? LONG(id) : -LONG(id));
        return id == failingScript ? E_ACCESSDENIED : S_OK;
    }
    std::vector<LONG> scriptsRun;
    UINT failingScript = 0;
};

// A second module object takes over the global module pointer; the fixture gives it back.
class LocalModule : public ::testing::Test {
protected:
    void TearDown() override { kit::g_module = &g_testModule; }
};

std::vector<DWORD_PTR> g_termCalls;
void RecordTerm(DWORD_PTR dw) { g_termCalls.push_back(dw); }

TEST_F(LocalModule, HooksRunAtStartAndStopAndTermFunctionsRunNewestFirst)
{
    g_objectMainCalls.clear();
    g_termCalls.clear();
    {
        CLocalModule module;
        EXPECT_EQ(&module, kit::g_module);
        EXPECT_EQ(std::vector<bool>{true}, g_objectMainCalls);
        for (DWORD_PTR dw : {1, 2, 3}) EXPECT_HR(S_OK, module.AddTermFunc(&RecordTerm, dw));
        EXPECT_TRUE(g_termCalls.empty());
    }
    EXPECT_EQ(nullptr, kit::g_module);
    EXPECT_EQ((std::vector<bool>{true, false}), g_objectMainCalls);
    EXPECT_EQ((std::vector<DWORD_PTR>{3, 2, 1}), g_termCalls);
}

TEST_F(LocalModule, RegisterServerRunsTheClassScriptsInOrderAndUndoesThemInReverse)
{
    CLocalModule module;
    EXPECT_HR(S_OK, module.RegisterServer(true));
    EXPECT_HR(S_OK, module.RegisterServer(false));
    EXPECT_EQ((std::vector<LONG>{102, 103, -103, -102}), module.scriptsRun);

    module.scriptsRun.clear();
    module.failingScript = 102;
    EXPECT_HR(E_ACCESSDENIED, module.RegisterServer(true));
    EXPECT_EQ((std::vector<LONG>{102}), module.scriptsRun) << "the first failure ends the run";
}

TEST_F(LocalModule, TheEntryPointRefusesToLoadAfterAFailedInitialisation)
{
    CLocalModule module;
    auto instance = reinterpret_cast<HINSTANCE>(&module);
    EXPECT_TRUE(module.DllMain(instance, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(instance, AtlBaseModule().GetModuleInstance());
    CAtlBaseModule::m_bInitFailed = true;
    EXPECT_FALSE(module.DllMain(instance, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_TRUE(module.DllMain(instance, DLL_THREAD_ATTACH, nullptr)) << "only the attach is refused";
    CAtlBaseModule::m_bInitFailed = false;
    AtlBaseModule().SetModuleInstance(nullptr);
}

TEST_F(LocalModule, LockAndUnlockReturnTheNewCount)
{
    CLocalModule module;
    EXPECT_EQ(1, module.Lock());
    EXPECT_EQ(2, module.Lock());
    EXPECT_EQ(1, module.Unlock());
    EXPECT_HR(S_FALSE, module.DllCanUnloadNow());
    EXPECT_EQ(0, module.Unlock());
    EXPECT_HR(S_OK, module.DllCanUnloadNow());
}

TEST_F(LocalModule, GlobalInterfaceTableIsMadeOnceOrItsFailureReturnedEachTime)
{
    const kit::Apartment apartment = kit::EnterApartment(COINIT_MULTITHREADED);
    {
        CLocalModule module;
        EXPECT_HR(E_POINTER, module.GetGITPtr(nullptr));
        kit::ComPtr<IGlobalInterfaceTable> first, second;
        HRESULT hr = module.GetGITPtr(&first);
        // Where the platform has no such table, the failure is its creation's, every time.
        EXPECT_HR(hr, module.GetGITPtr(&second));
        if (SUCCEEDED(hr)) {
            EXPECT_TRUE(first);
            EXPECT_EQ(first.Get(), second.Get());
        } else {
            EXPECT_FALSE(first);
            EXPECT_FALSE(second);
        }
    }
}

} // namespace
