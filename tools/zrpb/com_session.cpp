#include "tools/zrpb/com_session.h"

#include "tools/zrpb/command_error.h"
#include "tools/zrpb/tool_paths.h"

#include "kit/text_conversion.h"

namespace zrpb {

namespace {

// What usually stands behind a failed activation, and its cure.
std::string ActivationHint()
{
    const std::optional<kit::WString> server = RegisteredServerPath();
    if (!server) return "the catalogue's server is not registered: run \"zrpb server register\"";
    if (GetFileAttributesW(server->c_str()) == INVALID_FILE_ATTRIBUTES)
        return "the registered server " + kit::ToUtf8(*server) +
               " does not exist: run \"zrpb server register\" with the module to use";
    return {};
}

} // namespace

ComApartment::ComApartment() : m_apartment(kit::EnterApartment(COINIT_MULTITHREADED))
{
    ThrowIfFailed(m_apartment.Get(), "CoInitializeEx");
}

kit::ComPtr<IZRPBRegistration> CreateRegistrationService()
{
    kit::ComPtr<IZRPBRegistration> service;
    const HRESULT hr = CoCreateInstance(CLSID_ZRPBRegistration, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IZRPBRegistration, service.AsOut());
    if (FAILED(hr)) {
        const std::string hint = ActivationHint();
        ThrowCallFailure("CoCreateInstance(ZRPBRegistration)", hr, hint.empty() ? nullptr : hint.c_str());
    }
    return service;
}

kit::ComPtr<IZRPBModuleInstallation> ModuleInstallationOf(const kit::ComPtr<IZRPBRegistration> &service)
{
    kit::ComPtr<IZRPBModuleInstallation> installation;
    ThrowIfFailed(service.QueryInterface(IID_IZRPBModuleInstallation, installation),
                  "QueryInterface(IZRPBModuleInstallation)");
    return installation;
}

} // namespace zrpb
