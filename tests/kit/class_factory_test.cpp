// The class object: instance creation without aggregation, LockServer, and the cached class
// object's rule that only clients' references lock the module.
#include "kit/class_factory.h"
#include "kit/com_ptr.h"
#include "probe_object.h"
#include "test_module.h"

namespace {

// A class object as the class table makes it, holding the table's (first) reference.
kit::ComPtr<IUnknown> NewCachedFactory()
{
    kit::ComPtr<IUnknown> factory;
    EXPECT_HR(S_OK, CComCreator<CComObjectCached<CComClassFactory>>::CreateInstance(
                        reinterpret_cast<void *>(&CProbe::CreatorClass::CreateInstance), IID_IUnknown,
                        factory.AsOut()));
    return factory;
}

kit::ComPtr<IClassFactory> AsFactory(const kit::ComPtr<IUnknown> &object)
{
    kit::ComPtr<IClassFactory> factory;
    EXPECT_HR(S_OK, object.QueryInterface(IID_IClassFactory, factory));
    return factory;
}

TEST(ClassFactory, CreatesInstancesQueriedForTheRequestedInterface)
{
    auto cached = NewCachedFactory();
    auto factory = AsFactory(cached);
    LONG locks = g_testModule.GetLockCount();
    kit::ComPtr<IZRPBInstallationHelperEx> helper;
    ASSERT_HR(S_OK, factory->CreateInstance(nullptr, IID_IZRPBInstallationHelperEx, helper.AsOut()));
    ASSERT_TRUE(helper);
    EXPECT_EQ(1u, RefCount(helper.Get()));
    EXPECT_EQ(locks + 1, g_testModule.GetLockCount());
    helper.Reset();
    EXPECT_EQ(locks, g_testModule.GetLockCount());
}

TEST(ClassFactory, CreationErrorsNullTheOutPointerAndLeaveNoObject)
{
    auto factory = AsFactory(NewCachedFactory());
    kit::ComPtr<IUnknown> outer = NewCachedFactory();
    LONG locks = g_testModule.GetLockCount();
    int releases = Probes().finalReleases;

    struct Case {
        const char *what;
        IUnknown *outer;
        const IID *iid;
        HRESULT expected;
    } cases[] = {
        {"outer object, IUnknown", outer.Get(), &IID_IUnknown, CLASS_E_NOAGGREGATION},
        {"outer object, other interface", outer.Get(), &IID_IZRPBPluginInfoEnumerator, CLASS_E_NOAGGREGATION},
        {"interface the class lacks", nullptr, &IID_IClassFactory, E_NOINTERFACE},
    };
    for (const Case &c : cases) {
        void *out = &locks;
        EXPECT_HR(c.expected, factory->CreateInstance(c.outer, *c.iid, &out)) << c.what;
        EXPECT_EQ(nullptr, out) << c.what;
    }
    EXPECT_HR(E_POINTER, factory->CreateInstance(nullptr, IID_IUnknown, nullptr));
    // Only the object made for the failed query existed, and it is gone.
    EXPECT_EQ(releases + 1, Probes().finalReleases);
    EXPECT_EQ(locks, g_testModule.GetLockCount());
}

TEST(ClassFactory, LockServerAddsAndRemovesOneModuleLock)
{
    auto factory = AsFactory(NewCachedFactory());
    LONG locks = g_testModule.GetLockCount();
    EXPECT_HR(S_OK, factory->LockServer(TRUE));
    EXPECT_HR(S_OK, factory->LockServer(2));
    EXPECT_EQ(locks + 2, g_testModule.GetLockCount());
    EXPECT_HR(S_OK, factory->LockServer(FALSE));
    EXPECT_HR(S_OK, factory->LockServer(FALSE));
    EXPECT_EQ(locks, g_testModule.GetLockCount());
}

TEST(CachedClassObject, LocksTheModuleOnlyWhileAClientHoldsIt)
{
    LONG locks = g_testModule.GetLockCount();
    auto cached = NewCachedFactory();
    EXPECT_EQ(1u, RefCount(cached.Get()));
    EXPECT_EQ(locks, g_testModule.GetLockCount()) << "the cache's own reference";

    kit::ComPtr<IClassFactory> client = AsFactory(cached);
    EXPECT_EQ(locks + 1, g_testModule.GetLockCount()) << "1 -> 2 takes the lock";
    kit::ComPtr<IClassFactory> secondClient = client;
    EXPECT_EQ(locks + 1, g_testModule.GetLockCount()) << "2 -> 3 takes none";
    secondClient.Reset();
    EXPECT_EQ(locks + 1, g_testModule.GetLockCount());
    client.Reset();
    EXPECT_EQ(locks, g_testModule.GetLockCount()) << "2 -> 1 gives it back";
    cached.Reset();
    EXPECT_EQ(locks, g_testModule.GetLockCount());
}

TEST(CoClass, RefusesAggregationAndCreatesWithout)
{
    kit::ComPtr<IUnknown> outer = NewCachedFactory();
    int sentinel = 0;
    void *out = &sentinel;
    EXPECT_HR(CLASS_E_NOAGGREGATION, CProbe::CreatorClass::CreateInstance(outer.Get(), IID_IUnknown, &out));
    EXPECT_EQ(nullptr, out);

    kit::ComPtr<IZRPBPluginInfoEnumerator> probe;
    ASSERT_HR(S_OK, CProbe::CreatorClass::CreateInstance(nullptr, IID_IZRPBPluginInfoEnumerator, probe.AsOut()));
    EXPECT_EQ(1u, RefCount(probe.Get()));
    EXPECT_TRUE(IsEqualCLSID(CLSID_KitProbe, CProbe::GetObjectCLSID()));
}

} // namespace
