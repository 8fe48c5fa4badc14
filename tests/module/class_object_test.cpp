// The class object and the module's lock count, as clients of the exports see them.
#include "tests/module/module_fixture.h"

#include "kit/bstr.h"

namespace moduletest {
namespace {

using kit::ComPtr;

class ClassObjectTest : public ServerFixture {
protected:
    ComPtr<IClassFactory> Factory()
    {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(server.getClassObject(CLSID_ZRPBRegistration, IID_IClassFactory, factory.AsOut()), S_OK);
        return factory;
    }
};

TEST_F(ClassObjectTest, UnknownClassIsNotAvailableAndNullsTheOutPointer)
{
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(server.getClassObject(IID_IZRPBPluginInfo, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(server.getClassObject(CLSID_ZRPBRegistration, IID_IClassFactory, nullptr), E_POINTER);
}

TEST_F(ClassObjectTest, TwoRequestsGiveTheSameClassObject)
{
    ComPtr<IClassFactory> first = Factory();
    ComPtr<IClassFactory> second = Factory();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), second.Get());
}

TEST_F(ClassObjectTest, AggregationIsRefusedForEveryInterface)
{
    ComPtr<IClassFactory> factory = Factory();
    ASSERT_TRUE(factory);
    IUnknown *outer = factory.Get(); // any object will do: it must never be used
    for (const IID *iid : {&IID_IUnknown, &IID_IZRPBRegistration}) {
        void *out = reinterpret_cast<void *>(1);
        EXPECT_EQ(factory->CreateInstance(outer, *iid, &out), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(out, nullptr);
    }
}

TEST_F(ClassObjectTest, CreatedServiceAnswersItsInterfaces)
{
    ComPtr<IClassFactory> factory = Factory();
    ASSERT_TRUE(factory);
    ComPtr<IZRPBRegistration> service;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IZRPBRegistration, service.AsOut()), S_OK);
    ComPtr<IZRPBInstallationHelper> helper;
    ComPtr<IZRPBInstallationHelperEx> helperEx;
    EXPECT_EQ(service.QueryInterface(IID_IZRPBInstallationHelper, helper), S_OK);
    EXPECT_EQ(service.QueryInterface(IID_IZRPBInstallationHelperEx, helperEx), S_OK);
    EXPECT_EQ(static_cast<IUnknown *>(helper.Get()), static_cast<IUnknown *>(helperEx.Get()));
    ComPtr<IClassFactory> notServed;
    EXPECT_EQ(service.QueryInterface(IID_IClassFactory, notServed), E_NOINTERFACE);
}

TEST_F(ClassObjectTest, TheModuleServesTheCatalogueClassToo)
{
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(server.getClassObject(CLSID_ZRPBCatalogue, IID_IClassFactory, factory.AsOut()), S_OK);
    ComPtr<IZRPBCatalogue> catalogue;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IZRPBCatalogue, catalogue.AsOut()), S_OK);
    kit::BString stamp;
    EXPECT_EQ(catalogue->GetChangeStamp(&stamp), S_OK);
    EXPECT_FALSE(stamp.IsNull());
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(catalogue.QueryInterface(IID_IDispatch, dispatch), S_OK);
    ComPtr<IZRPBRegistration> notServed;
    EXPECT_EQ(catalogue.QueryInterface(IID_IZRPBRegistration, notServed), E_NOINTERFACE);
    EXPECT_EQ(server.canUnloadNow(), S_FALSE) << "a live catalogue object holds the module";
}

TEST_F(ClassObjectTest, UnloadingFollowsTheLockCount)
{
    EXPECT_EQ(server.canUnloadNow(), S_OK);
    {
        ComPtr<IClassFactory> factory = Factory();
        // A client holding only the class object keeps the module.
        EXPECT_EQ(server.canUnloadNow(), S_FALSE);
        ASSERT_EQ(factory->LockServer(TRUE), S_OK);
        factory.Reset();
        EXPECT_EQ(server.canUnloadNow(), S_FALSE);
        factory = Factory();
        ASSERT_EQ(factory->LockServer(FALSE), S_OK);
        EXPECT_EQ(server.canUnloadNow(), S_FALSE);

        ComPtr<IZRPBRegistration> service;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IZRPBRegistration, service.AsOut()), S_OK);
        factory.Reset();
        // A live object keeps it too.
        EXPECT_EQ(server.canUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(server.canUnloadNow(), S_OK);
}

} // namespace
} // namespace moduletest
