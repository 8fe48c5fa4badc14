#include "service_environment.h"

#include "install/module_installation.h"
#include "install/plugin_installation.h"
#include "kit/class_factory.h"
#include "kit/com_object.h"
#include "kit/text_conversion.h"
#include "registration/installation_runner.h"
#include "registration/registration_service.h"

#include <gtest/gtest.h>

namespace install_test {

kit::ComPtr<IZRPBRegistration> NewService()
{
    kit::ComPtr<IZRPBRegistration> service;
    EXPECT_EQ(CoCreateInstance(CLSID_ZRPBRegistration, nullptr, CLSCTX_INPROC_SERVER, IID_IZRPBRegistration,
                               service.AsOut()),
              S_OK);
    return service;
}

kit::ComPtr<IZRPBInstallationHelperEx> NewInstallationHelper()
{
    kit::ComPtr<IZRPBInstallationHelperEx> helper;
    EXPECT_EQ(NewService().QueryInterface(IID_IZRPBInstallationHelperEx, helper), S_OK);
    return helper;
}

std::string GuidText(REFGUID guid)
{
    OLECHAR text[40] = {};
    EXPECT_EQ(StringFromGUID2(guid, text, 40), 39);
    return kit::ToUtf8(text);
}

std::vector<kit::ComPtr<IZRPBPluginInfo>> Enumerate(REFGUID category)
{
    std::vector<kit::ComPtr<IZRPBPluginInfo>> items;
    kit::ComPtr<IZRPBPluginInfoEnumerator> plugins;
    EXPECT_EQ(NewService()->EnumeratePlugins(category, &plugins), S_OK);
    if (!plugins) return items;
    VARIANT_BOOL more = VARIANT_FALSE;
    while (plugins->MoveNext(&more) == S_OK && more) {
        kit::ComPtr<IZRPBPluginInfo> item;
        EXPECT_EQ(plugins->GetCurrent(&item), S_OK);
        items.push_back(item);
    }
    return items;
}

std::vector<std::string> PluginsOf(REFGUID category)
{
    std::vector<std::string> plugins;
    for (const kit::ComPtr<IZRPBPluginInfo> &item : Enumerate(category)) {
        GUID plugin{};
        EXPECT_EQ(item->GetPluginClsid(&plugin), S_OK);
        plugins.push_back(GuidText(plugin));
    }
    return plugins;
}

ServiceInProcess::ServiceInProcess()
{
    SetPluginInstallationRunner(install::RunPluginInstallation);
    SetModuleInstallationRunner(&install::TheModuleInstallationRunner());

    CComObject<CComClassFactory> *factory = nullptr;
    m_hr = kit::CreateObject(reinterpret_cast<void *>(&CZRPBRegistration::CreatorClass::CreateInstance), &factory);
    if (FAILED(m_hr)) return;
    const kit::ComPtr<IClassFactory> held(factory);
    m_hr = CoRegisterClassObject(CLSID_ZRPBRegistration, held.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                 &m_cookie);
}

ServiceInProcess::~ServiceInProcess()
{
    if (m_cookie) CoRevokeClassObject(m_cookie);
    SetModuleInstallationRunner(nullptr);
    SetPluginInstallationRunner(nullptr);
}

namespace {

class ServiceEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_service = new ServiceInProcess();
        ASSERT_EQ(m_service->Result(), S_OK);
    }
    void TearDown() override { delete m_service; }

private:
    ServiceInProcess *m_service = nullptr;
};

// gtest owns environments and deletes them at exit.
[[maybe_unused]] ::testing::Environment *const g_environment =
    ::testing::AddGlobalTestEnvironment(new ServiceEnvironment);

} // namespace

} // namespace install_test
