// IDispatch served from the registered type library, and the loading failure returned when
// the library is not registered.
#include "kit/com_ptr.h"
#include "kit/copy_policy.h"
#include "kit/dll_module.h"
#include "kit/type_info_holder.h"
#include "probe_object.h"
#include "test_module.h"


namespace {

template <class Class>
kit::ComPtr<IDispatch> NewDispatch()
{
    CComObject<Class> *object = nullptr;
    EXPECT_HR(S_OK, CComObject<Class>::CreateInstance(&object));
    kit::ComPtr<IDispatch> dispatch;
    EXPECT_HR(S_OK, object->QueryInterface(IID_IDispatch, dispatch.AsOut()));
    return dispatch;
}

TEST(DispatchImpl, CountsOneTypeInformation)
{
    auto dispatch = NewDispatch<CUnregisteredDispatch>();
    UINT count = 7;
    EXPECT_HR(S_OK, dispatch->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
    EXPECT_HR(E_POINTER, dispatch->GetTypeInfoCount(nullptr));
}

TEST(DispatchImpl, OnlyIndexZeroHasTypeInformation)
{
    auto dispatch = NewDispatch<CUnregisteredDispatch>();
    for (UINT index : {1u, 2u, 0xFFFFFFFFu}) {
        ITypeInfo *info = reinterpret_cast<ITypeInfo *>(&index);
        EXPECT_HR(DISP_E_BADINDEX, dispatch->GetTypeInfo(index, 0, &info)) << index;
        EXPECT_EQ(nullptr, info);
    }
    EXPECT_HR(E_POINTER, dispatch->GetTypeInfo(0, 0, nullptr));
}

TEST(DispatchImpl, AnUnregisteredLibraryFailsEveryDispatchCallWithTheLoadingFailure)
{
    auto dispatch = NewDispatch<CUnregisteredDispatch>();
    int sentinel = 0;
    ITypeInfo *info = reinterpret_cast<ITypeInfo *>(&sentinel);
    EXPECT_HR(TYPE_E_LIBNOTREGISTERED, dispatch->GetTypeInfo(0, 0, &info));
    EXPECT_EQ(nullptr, info);

    OLECHAR name[] = OLESTR("MoveNext");
    LPOLESTR names[] = {name};
    DISPID id = 0;
    EXPECT_HR(TYPE_E_LIBNOTREGISTERED, dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id));

    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    EXPECT_HR(TYPE_E_LIBNOTREGISTERED,
              dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr));
    // A failure is not kept: the next call tries again and fails the same way.
    EXPECT_HR(TYPE_E_LIBNOTREGISTERED, dispatch->GetTypeInfo(0, 0, &info));
}

// Registers the module's type library, which the build puts beside the test program, where the
// platform has type libraries. The registration stays, as the module's own would leave it.
bool RegisterModuleTypeLibrary()
{
    WCHAR path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    if (!PathRemoveFileSpecW(path) || !PathAppendW(path, OLESTR("ZRPluginBase.tlb"))) return false;
    kit::ComPtr<ITypeLib> library;
    return SUCCEEDED(LoadTypeLibEx(path, REGKIND_REGISTER, &library));
}

TEST(DispatchImpl, LateBoundCallsReachTheMethodsThroughTheRegisteredLibrary)
{
    if (!RegisterModuleTypeLibrary()) GTEST_SKIP() << "no type libraries on this platform";
    auto dispatch = NewDispatch<CProbe>();

    kit::ComPtr<ITypeInfo> first, second;
    ASSERT_HR(S_OK, dispatch->GetTypeInfo(0, 0, &first));
    ASSERT_HR(S_OK, dispatch->GetTypeInfo(0, 0, &second));
    EXPECT_EQ(first.Get(), second.Get()) << "loaded once and kept";

    OLECHAR name[] = OLESTR("MoveNext");
    LPOLESTR names[] = {name};
    DISPID id = -1;
    ASSERT_HR(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id));

    int calls = Probes().moveNextCalls;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_HR(S_OK, dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr));
    EXPECT_EQ(calls + 1, Probes().moveNextCalls);
    EXPECT_EQ(VT_BOOL, result.vt);
    EXPECT_EQ(VARIANT_TRUE, result.boolVal);
}

// The enumerator's identifier once more, as an object of its own: a dispatch implementation of
// its own whose type information no other test has loaded yet.
const IID kEnumeratorIidAgain = IID_IZRPBPluginInfoEnumerator;

class CTermProbe : public CComObjectRootEx<CComMultiThreadModel>,
                   public IDispatchImpl<IZRPBPluginInfoEnumerator, &kEnumeratorIidAgain, &LIBID_ZRPluginBaseLib, 1, 0> {
public:
    static kit::InterfaceTable InterfaceTable()
    {
        static const kit::InterfaceEntry entries[] = {
            kit::Serve<CTermProbe, IZRPBPluginInfoEnumerator>(IID_IZRPBPluginInfoEnumerator),
            kit::Serve<CTermProbe, IZRPBPluginInfoEnumerator>(IID_IDispatch),
        };
        return entries;
    }
    STDMETHOD(MoveNext)(VARIANT_BOOL *) override { return E_NOTIMPL; }
    STDMETHOD(GetCurrent)(IZRPBPluginInfo **) override { return E_NOTIMPL; }
};

class CTypeInfoModule : public CAtlDllModuleT<CTypeInfoModule> {
public:
    HRESULT AddCommonRGSReplacements(CRegObject &) override { return S_OK; }
};

TEST(DispatchImpl, TheTypeInformationIsKeptUntilTheModuleTerminates)
{
    if (!RegisterModuleTypeLibrary()) GTEST_SKIP() << "no type libraries on this platform";
    kit::ComPtr<ITypeInfo> info;
    ULONG held = 0;
    {
        CTypeInfoModule module;
        auto dispatch = NewDispatch<CTermProbe>();
        ASSERT_HR(S_OK, dispatch->GetTypeInfo(0, 0, &info));
        held = RefCount(info.Get());
        dispatch.Reset();
        EXPECT_EQ(held, RefCount(info.Get())) << "the objects go, the type information stays";
    }
    kit::g_module = &g_testModule;
    EXPECT_EQ(held - 1, RefCount(info.Get())) << "released by the module's termination list";
}

TEST(CopyInterface, CopiesHoldTheirOwnReference)
{
    CComObject<CProbe> *object = nullptr;
    ASSERT_HR(S_OK, CComObject<CProbe>::CreateInstance(&object));
    kit::ComPtr<IZRPBPluginInfoEnumerator> probe(object);
    IZRPBPluginInfoEnumerator *source = probe.Get();
    IZRPBPluginInfoEnumerator *copy = source;

    _CopyInterface<IZRPBPluginInfoEnumerator>::init(&copy);
    EXPECT_EQ(nullptr, copy);
    EXPECT_HR(S_OK, _CopyInterface<IZRPBPluginInfoEnumerator>::copy(&copy, &source));
    EXPECT_EQ(source, copy);
    EXPECT_EQ(2u, RefCount(probe.Get()));
    _CopyInterface<IZRPBPluginInfoEnumerator>::destroy(&copy);
    EXPECT_EQ(nullptr, copy);
    EXPECT_EQ(1u, RefCount(probe.Get()));

    IZRPBPluginInfoEnumerator *none = nullptr;
    EXPECT_HR(S_OK, _CopyInterface<IZRPBPluginInfoEnumerator>::copy(&copy, &none));
    EXPECT_EQ(nullptr, copy);
    _CopyInterface<IZRPBPluginInfoEnumerator>::destroy(&copy);
}

// An object without IDispatch, counting its references.
struct PlainUnknown : IUnknown {
    ULONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown)) return E_NOINTERFACE;
        *out = this;
        ++refs;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

// A method declared to return an interface that does not derive from IDispatch gives a
// VT_UNKNOWN, which script engines cannot call into: the object's IDispatch takes its place.
TEST(DispatchResult, AnUnknownThatAnswersIDispatchBecomesItsDispatchAndNoReferenceLeaks)
{
    CComObject<CProbe> *object = nullptr;
    ASSERT_HR(S_OK, CComObject<CProbe>::CreateInstance(&object));
    kit::ComPtr<IZRPBPluginInfoEnumerator> probe(object);
    const ULONG before = RefCount(probe.Get());
    VARIANT result;
    V_VT(&result) = VT_UNKNOWN;
    V_UNKNOWN(&result) = probe.Get();
    probe->AddRef();
    CComTypeInfoHolder::OfferDispatch(result);
    ASSERT_EQ(VT_DISPATCH, V_VT(&result));
    kit::ComPtr<IDispatch> dispatch;
    ASSERT_HR(S_OK, probe->QueryInterface(IID_IDispatch, dispatch.AsOut()));
    EXPECT_EQ(dispatch.Get(), V_DISPATCH(&result));
    dispatch.Reset();
    VariantClear(&result);
    EXPECT_EQ(before, RefCount(probe.Get()));
}

TEST(DispatchResult, OtherResultsStayAsTheyAre)
{
    PlainUnknown plain;
    VARIANT result;
    V_VT(&result) = VT_UNKNOWN;
    V_UNKNOWN(&result) = &plain;
    CComTypeInfoHolder::OfferDispatch(result);
    EXPECT_EQ(VT_UNKNOWN, V_VT(&result));
    EXPECT_EQ(&plain, V_UNKNOWN(&result));
    EXPECT_EQ(1u, plain.refs);
    V_UNKNOWN(&result) = nullptr;
    CComTypeInfoHolder::OfferDispatch(result);
    EXPECT_EQ(VT_UNKNOWN, V_VT(&result));
    V_VT(&result) = VT_I4;
    V_I4(&result) = 7;
    CComTypeInfoHolder::OfferDispatch(result);
    EXPECT_EQ(VT_I4, V_VT(&result));
    EXPECT_EQ(7, V_I4(&result));
}

} // namespace
