// The module's class objects and its answer to DllCanUnloadNow, through its exports. This
// program never activates through COM (activation_test.cpp runs in its own), so nothing but
// the tests holds anything of the module.
#include "collections_client.h"

namespace {

const CLSID *const kClasses[] = {&CLSID_ZRStringMap, &CLSID_ZRStringList};

// Out pointers start out pointing here, so a method that leaves them alone is caught.
int sentinel;

TEST(ClassObject, UnknownClassesAreNotAvailableAndNullTheOutPointer)
{
    const CollectionsModule &module = CollectionsModule::Get();
    // IIDs of the module are interfaces, not classes; GUID_NULL is nothing at all.
    const GUID *const unknown[] = {&GUID_NULL, &IID_IZRStringMap, &LIBID_ZRCollectionsLib};
    for (const GUID *clsid : unknown) {
        void *object = &sentinel;
        EXPECT_HR(CLASS_E_CLASSNOTAVAILABLE, module.GetClassObject(*clsid, IID_IClassFactory, &object));
        EXPECT_EQ(nullptr, object);
    }
    EXPECT_HR(E_POINTER, module.GetClassObject(CLSID_ZRStringMap, IID_IClassFactory, nullptr));
}

TEST(ClassObject, EachClassHasOneClassObjectThatRefusesAggregation)
{
    const CollectionsModule &module = CollectionsModule::Get();
    for (const CLSID *clsid : kClasses) {
        kit::ComPtr<IClassFactory> first, second;
        ASSERT_HR(S_OK, module.GetClassObject(*clsid, IID_IClassFactory, first.AsOut()));
        ASSERT_HR(S_OK, module.GetClassObject(*clsid, IID_IUnknown, second.AsOut()));
        kit::ComPtr<IUnknown> firstIdentity;
        ASSERT_HR(S_OK, first.QueryInterface(IID_IUnknown, firstIdentity));
        EXPECT_EQ(firstIdentity.Get(), reinterpret_cast<IUnknown *>(second.Get()));

        IUnknown *outer = firstIdentity.Get();
        for (const IID *iid : {&IID_IUnknown, &IID_IZRStringMap}) {
            void *object = &sentinel;
            EXPECT_HR(CLASS_E_NOAGGREGATION, first->CreateInstance(outer, *iid, &object));
            EXPECT_EQ(nullptr, object);
        }
        void *object = &sentinel;
        EXPECT_HR(E_NOINTERFACE, first->CreateInstance(nullptr, IID_IClassFactory, &object));
        EXPECT_EQ(nullptr, object);
    }
}

TEST(ModuleLifetime, LiveObjectsHeldClassObjectsAndServerLocksKeepTheModuleLoaded)
{
    const CollectionsModule &module = CollectionsModule::Get();
    ASSERT_HR(S_OK, module.CanUnloadNow()) << "something of the module is still alive";

    kit::ComPtr<IZRStringMapBuilder> map = module.NewMap();
    ASSERT_TRUE(map);
    EXPECT_HR(S_FALSE, module.CanUnloadNow());
    map.Reset();
    EXPECT_HR(S_OK, module.CanUnloadNow());

    // A snapshot outlives its list and still counts.
    kit::ComPtr<IZRStringListBuilder> list = module.NewList();
    ASSERT_TRUE(list);
    kit::ComPtr<IZRStringList> snapshot;
    ASSERT_HR(S_OK, list->GetList(&snapshot));
    list.Reset();
    EXPECT_HR(S_FALSE, module.CanUnloadNow());
    snapshot.Reset();
    EXPECT_HR(S_OK, module.CanUnloadNow());

    kit::ComPtr<IClassFactory> factory;
    ASSERT_HR(S_OK, module.GetClassObject(CLSID_ZRStringList, IID_IClassFactory, factory.AsOut()));
    EXPECT_HR(S_FALSE, module.CanUnloadNow()) << "a client holds the class object";
    EXPECT_HR(S_OK, factory->LockServer(TRUE));
    factory.Reset();
    EXPECT_HR(S_FALSE, module.CanUnloadNow()) << "the server lock is still taken";
    ASSERT_HR(S_OK, module.GetClassObject(CLSID_ZRStringList, IID_IClassFactory, factory.AsOut()));
    EXPECT_HR(S_OK, factory->LockServer(FALSE));
    factory.Reset();
    EXPECT_HR(S_OK, module.CanUnloadNow());
}

} // namespace
