#include "in_process_service.h"

#include "collections/string_list.h"
#include "collections/string_map.h"
#include "install/module_installation.h"
#include "install/plugin_installation.h"
#include "kit/class_factory.h"
#include "kit/com_object.h"
#include "registration/installation_runner.h"
#include "registration/registration_service.h"

#include <cstdio>

namespace service_harness {

namespace {

HRESULT RegisterClass(REFCLSID clsid, kit::CreatorFunc *creator, DWORD &cookie)
{
    CComObject<CComClassFactory> *factory = nullptr;
    HRESULT hr = kit::CreateObject(reinterpret_cast<void *>(creator), &factory);
    if (FAILED(hr)) return hr;
    const kit::ComPtr<IClassFactory> held(factory);
    return CoRegisterClassObject(clsid, held.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
}

} // namespace

InProcessService::InProcessService()
{
    SetPluginInstallationRunner(install::RunPluginInstallation);
    SetModuleInstallationRunner(&install::TheModuleInstallationRunner());
    m_hr = RegisterClass(CLSID_ZRPBRegistration, &CZRPBRegistration::CreatorClass::CreateInstance, m_cookies[0]);
    if (SUCCEEDED(m_hr))
        m_hr = RegisterClass(CLSID_ZRStringMap, &collections::CZRStringMap::CreatorClass::CreateInstance, m_cookies[1]);
    if (SUCCEEDED(m_hr))
        m_hr = RegisterClass(CLSID_ZRStringList, &collections::CZRStringList::CreatorClass::CreateInstance,
                             m_cookies[2]);
}

InProcessService::~InProcessService()
{
    for (DWORD cookie : m_cookies)
        if (cookie) CoRevokeClassObject(cookie);
    SetModuleInstallationRunner(nullptr);
    SetPluginInstallationRunner(nullptr);
}

kit::ComPtr<IZRPBRegistration> NewService(HRESULT &hr)
{
    kit::ComPtr<IZRPBRegistration> service;
    hr = CoCreateInstance(CLSID_ZRPBRegistration, nullptr, CLSCTX_INPROC_SERVER, IID_IZRPBRegistration,
                          service.AsOut());
    return service;
}

GUID NumberedGuid(uint32_t high, uint64_t low)
{
    GUID guid{};
    guid.Data1 = high;
    guid.Data3 = 0x4000;
    guid.Data4[0] = 0x80;
    for (int i = 0; i < 6; ++i) guid.Data4[2 + i] = static_cast<unsigned char>(low >> (8 * (5 - i)));
    return guid;
}

std::string GuidText(const GUID &guid)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

} // namespace service_harness
