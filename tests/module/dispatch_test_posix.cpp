// posix registers no type libraries, so late binding reports the loading failure while the
// methods stay callable through their tables.
#include "tests/module/module_fixture.h"

namespace moduletest {
namespace {

class DispatchTest : public ServerFixture {};

TEST_F(DispatchTest, LateBindingReportsTheMissingTypeLibrary)
{
    kit::ComPtr<IClassFactory> factory;
    ASSERT_EQ(server.getClassObject(CLSID_ZRPBRegistration, IID_IClassFactory, factory.AsOut()), S_OK);
    kit::ComPtr<IDispatch> dispatch;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, dispatch.AsOut()), S_OK);
    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    LPOLESTR name = const_cast<LPOLESTR>(OLESTR("EnumeratePluginsStr"));
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), TYPE_E_LIBNOTREGISTERED);
    kit::ComPtr<IZRPBRegistration> service;
    ASSERT_EQ(dispatch.QueryInterface(IID_IZRPBRegistration, service), S_OK);
    EXPECT_EQ(service->Reserved(), E_NOTIMPL);
}

} // namespace
} // namespace moduletest
