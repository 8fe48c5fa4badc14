// Late binding through the registered type library: a script host's view of the service.
#include "tests/module/module_fixture.h"

#include "kit/bstr.h"

#include <filesystem>

namespace moduletest {
namespace {

using kit::BString;
using kit::ComPtr;

const GUID kPlugin = {0x7A0F2C11, 0x5B3E, 0x4D6A, {0x9C, 0x21, 0x0E, 0x8F, 0x4B, 0x6D, 0x2A, 0x20}};
const GUID kCategory = {0x7A0F2C11, 0x5B3E, 0x4D6A, {0x9C, 0x21, 0x0E, 0x8F, 0x4B, 0x6D, 0x2A, 0x21}};
const OLECHAR *kCategoryText = OLESTR("{7A0F2C11-5B3E-4D6A-9C21-0E8F4B6D2A21}");

class DispatchTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        ASSERT_EQ(server.registerServer(), S_OK);
        WCHAR exe[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::filesystem::path tlb = std::filesystem::path(exe).parent_path() / L"ZRPluginBase.tlb";
        ComPtr<ITypeLib> library;
        ASSERT_EQ(LoadTypeLibEx(tlb.c_str(), REGKIND_REGISTER, &library), S_OK);
    }
};

// Calls a method without arguments, or with one BSTR, by name; the result in *result.
HRESULT CallByName(IDispatch *object, const OLECHAR *name, VARIANT *result, BSTR argument = nullptr)
{
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 0;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    VARIANT arg;
    VariantInit(&arg);
    DISPPARAMS params = {nullptr, nullptr, 0, 0};
    if (argument) {
        arg.vt = VT_BSTR;
        arg.bstrVal = argument;
        params.rgvarg = &arg;
        params.cArgs = 1;
    }
    VariantInit(result);
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, nullptr, nullptr);
}

TEST_F(DispatchTest, EnumeratesAndReadsByName)
{
    ComPtr<IZRPBRegistration> service;
    ASSERT_EQ(CoCreateInstance(CLSID_ZRPBRegistration, nullptr, CLSCTX_INPROC_SERVER, IID_IZRPBRegistration,
                               service.AsOut()),
              S_OK);
    {
        ComPtr<IZRPBPluginRegistration> registration;
        ASSERT_EQ(service->CreatePluginRegistration(kPlugin, kCategory, &registration), S_OK);
        BString company(OLESTR("Late Binding Ltd"));
        ASSERT_EQ(registration->SetCompany(company.Get()), S_OK);
        ASSERT_EQ(registration->Commit(), S_OK);
    }
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(service.QueryInterface(IID_IDispatch, dispatch), S_OK);

    BString category(kCategoryText);
    VARIANT enumerator;
    ASSERT_EQ(CallByName(dispatch.Get(), OLESTR("EnumeratePluginsStr"), &enumerator, category.Get()), S_OK);
    ASSERT_EQ(enumerator.vt, VT_DISPATCH);

    VARIANT more;
    ASSERT_EQ(CallByName(enumerator.pdispVal, OLESTR("MoveNext"), &more), S_OK);
    ASSERT_EQ(more.vt, VT_BOOL);
    EXPECT_EQ(more.boolVal, VARIANT_TRUE);

    VARIANT current;
    ASSERT_EQ(CallByName(enumerator.pdispVal, OLESTR("GetCurrent"), &current), S_OK);
    ASSERT_EQ(current.vt, VT_DISPATCH);
    VARIANT company;
    ASSERT_EQ(CallByName(current.pdispVal, OLESTR("GetCompany"), &company), S_OK);
    ASSERT_EQ(company.vt, VT_BSTR);
    EXPECT_EQ(BString(company.bstrVal).Text(), kit::WString(L"Late Binding Ltd"));

    LPOLESTR unknown[] = {const_cast<LPOLESTR>(OLESTR("NoSuchMethod"))};
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, unknown, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);

    VariantClear(&company);
    VariantClear(&current);
    VariantClear(&enumerator);
    EXPECT_EQ(service->RemovePluginRegistration(kPlugin, kCategory), S_OK);
}

} // namespace
} // namespace moduletest
