// Reference counting, QueryInterface through the interface table, and the module lock that
// every live object holds.
#include "kit/com_ptr.h"
#include "probe_object.h"
#include "test_module.h"

#include <chrono>
#include <thread>

namespace {

// A probe with one reference, held by the test.
kit::ComPtr<IZRPBPluginInfoEnumerator> NewProbe(CComObject<CProbe> **raw = nullptr)
{
    CComObject<CProbe> *probe = nullptr;
    EXPECT_HR(S_OK, CComObject<CProbe>::CreateInstance(&probe));
    if (raw) *raw = probe;
    return kit::ComPtr<IZRPBPluginInfoEnumerator>(probe);
}

class ObjectLifetime : public ::testing::Test {
protected:
    void SetUp() override { TearDown(); }
    void TearDown() override
    {
        Probes().finalConstructResult = S_OK;
        Probes().touchInFinalRelease = false;
    }
};

TEST_F(ObjectLifetime, CreateInstanceHandsOutAnObjectWithoutReferences)
{
    CComObject<CProbe> *probe = nullptr;
    int constructs = Probes().finalConstructs;
    ASSERT_HR(S_OK, CComObject<CProbe>::CreateInstance(&probe));
    ASSERT_NE(nullptr, probe);
    EXPECT_EQ(constructs + 1, Probes().finalConstructs);
    EXPECT_EQ(1u, probe->AddRef());
    EXPECT_EQ(0u, probe->Release());
    EXPECT_HR(E_POINTER, CComObject<CProbe>::CreateInstance(nullptr));
}

TEST_F(ObjectLifetime, ReferencesCountUpAndTheLastReleaseDestroysOnce)
{
    int releases = Probes().finalReleases;
    auto probe = NewProbe();
    EXPECT_EQ(1u, RefCount(probe.Get()));
    EXPECT_EQ(2u, probe->AddRef());
    EXPECT_EQ(1u, probe->Release());
    EXPECT_EQ(releases, Probes().finalReleases);
    probe.Reset();
    EXPECT_EQ(releases + 1, Probes().finalReleases);
}

TEST_F(ObjectLifetime, AReferenceTakenDuringFinalReleaseDoesNotDestroyAgain)
{
    int releases = Probes().finalReleases;
    LONG locks = g_testModule.GetLockCount();
    Probes().touchInFinalRelease = true;
    NewProbe().Reset();
    EXPECT_EQ(releases + 1, Probes().finalReleases);
    EXPECT_EQ(locks, g_testModule.GetLockCount());
}

TEST_F(ObjectLifetime, EveryLiveObjectHoldsOneModuleLock)
{
    LONG before = g_testModule.GetLockCount();
    auto first = NewProbe();
    auto second = NewProbe();
    EXPECT_EQ(before + 2, g_testModule.GetLockCount());
    EXPECT_HR(S_FALSE, g_testModule.DllCanUnloadNow());
    first.Reset();
    EXPECT_EQ(before + 1, g_testModule.GetLockCount());
    second.Reset();
    EXPECT_EQ(before, g_testModule.GetLockCount());
}

TEST_F(ObjectLifetime, AFailedFinalConstructDestroysTheHalfMadeObject)
{
    LONG locks = g_testModule.GetLockCount();
    int releases = Probes().finalReleases;
    Probes().finalConstructResult = E_ACCESSDENIED;
    CComObject<CProbe> *probe = reinterpret_cast<CComObject<CProbe> *>(&locks);
    EXPECT_HR(E_ACCESSDENIED, CComObject<CProbe>::CreateInstance(&probe));
    EXPECT_EQ(nullptr, probe);
    EXPECT_EQ(releases + 1, Probes().finalReleases);
    EXPECT_EQ(locks, g_testModule.GetLockCount());
}

TEST(ObjectLock, IsReentrantAndKeepsOtherThreadsOut)
{
    using Root = CComObjectRootEx<CComMultiThreadModel>;
    CComObject<CProbe> *raw = nullptr;
    auto probe = NewProbe(&raw);
    std::atomic<bool> otherHasLock{false};
    std::thread other;
    {
        Root::ObjectLock outer(raw);
        Root::ObjectLock inner(raw);
        other = std::thread([&] {
            Root::ObjectLock lock(raw);
            otherHasLock = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(otherHasLock);
    }
    other.join();
    EXPECT_TRUE(otherHasLock);
}

TEST(QueryInterface, NullOutPointerIsRejected)
{
    auto probe = NewProbe();
    EXPECT_HR(E_POINTER, probe->QueryInterface(IID_IUnknown, nullptr));
    EXPECT_HR(E_POINTER, probe->QueryInterface(IID_IClassFactory, nullptr));
}

TEST(QueryInterface, UnknownInterfaceNullsTheOutPointer)
{
    auto probe = NewProbe();
    void *out = probe.Get();
    EXPECT_HR(E_NOINTERFACE, probe->QueryInterface(IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(1u, RefCount(probe.Get()));
}

TEST(QueryInterface, EveryAnsweredInterfaceAddsAReferenceAndLeadsToOneIdentity)
{
    auto probe = NewProbe();
    kit::ComPtr<IUnknown> identity;
    ASSERT_HR(S_OK, probe->QueryInterface(IID_IUnknown, identity.AsOut()));

    const IID *answered[] = {&IID_IUnknown, &IID_IDispatch, &IID_IZRPBPluginInfoEnumerator,
                             &IID_IZRPBInstallationHelper, &IID_IZRPBInstallationHelperEx};
    for (const IID *iid : answered) {
        kit::ComPtr<IUnknown> face;
        ASSERT_HR(S_OK, probe->QueryInterface(*iid, face.AsOut()));
        ASSERT_TRUE(face);
        EXPECT_EQ(3u, RefCount(probe.Get())) << "test, identity, face";
        kit::ComPtr<IUnknown> again;
        ASSERT_HR(S_OK, face->QueryInterface(IID_IUnknown, again.AsOut()));
        EXPECT_EQ(identity.Get(), again.Get());
    }
    EXPECT_EQ(2u, RefCount(probe.Get()));
}

TEST(QueryInterface, DispatchIsTheDualInterface)
{
    auto probe = NewProbe();
    kit::ComPtr<IDispatch> dispatch;
    ASSERT_HR(S_OK, probe->QueryInterface(IID_IDispatch, dispatch.AsOut()));
    EXPECT_EQ(static_cast<IDispatch *>(probe.Get()), dispatch.Get());
}

TEST(QueryInterface, BaseAndDerivedInterfaceShareOneVtable)
{
    auto probe = NewProbe();
    kit::ComPtr<IZRPBInstallationHelper> base;
    kit::ComPtr<IZRPBInstallationHelperEx> derived;
    ASSERT_HR(S_OK, probe->QueryInterface(IID_IZRPBInstallationHelper, base.AsOut()));
    ASSERT_HR(S_OK, probe->QueryInterface(IID_IZRPBInstallationHelperEx, derived.AsOut()));
    EXPECT_EQ(static_cast<void *>(base.Get()), static_cast<void *>(derived.Get()));
    EXPECT_HR(S_OK, base->InstallPlugins(nullptr, nullptr, VARIANT_FALSE));
    EXPECT_HR(S_FALSE, derived->InstallPluginsEx(nullptr, nullptr, VARIANT_FALSE, 0));
}

TEST(QueryInterface, AnEntryRefusedAtRunTimeAnswersNoInterface)
{
    CComObject<CProbe> *raw = nullptr;
    auto probe = NewProbe(&raw);
    raw->SetServesHelper(false);
    for (const IID *iid : {&IID_IZRPBInstallationHelper, &IID_IZRPBInstallationHelperEx}) {
        void *out = raw;
        EXPECT_HR(E_NOINTERFACE, probe->QueryInterface(*iid, &out));
        EXPECT_EQ(nullptr, out);
    }
    EXPECT_EQ(1u, RefCount(probe.Get()));
    // The other faces are unaffected.
    kit::ComPtr<IDispatch> dispatch;
    EXPECT_HR(S_OK, probe->QueryInterface(IID_IDispatch, dispatch.AsOut()));
    raw->SetServesHelper(true);
    kit::ComPtr<IZRPBInstallationHelper> helper;
    EXPECT_HR(S_OK, probe->QueryInterface(IID_IZRPBInstallationHelper, helper.AsOut()));
}

TEST(ComPtrHolder, TakingTheAddressForAnOutParameterReleasesTheHeldReference)
{
    auto probe = NewProbe();
    kit::ComPtr<IUnknown> held;
    ASSERT_HR(S_OK, probe->QueryInterface(IID_IUnknown, held.AsOut()));
    EXPECT_EQ(2u, RefCount(probe.Get()));
    // Reusing the holder for the same object must not pile up references.
    ASSERT_HR(S_OK, probe->QueryInterface(IID_IUnknown, held.AsOut()));
    ASSERT_HR(S_OK, probe->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&held)));
    EXPECT_EQ(2u, RefCount(probe.Get()));
    held.Reset();
    EXPECT_EQ(1u, RefCount(probe.Get()));
}

TEST(ComPtrHolder, CopiesAndMovesKeepTheCountExact)
{
    auto probe = NewProbe();
    {
        kit::ComPtr<IZRPBPluginInfoEnumerator> copy = probe;
        EXPECT_EQ(2u, RefCount(probe.Get()));
        kit::ComPtr<IZRPBPluginInfoEnumerator> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(2u, RefCount(probe.Get()));
        moved = probe;
        EXPECT_EQ(2u, RefCount(probe.Get()));
    }
    EXPECT_EQ(1u, RefCount(probe.Get()));
}

} // namespace
