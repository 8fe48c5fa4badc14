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

template <class Interface>
kit::ComPtr<Interface> Create(REFCLSID clsid, REFIID iid, const char *operation)
{
    kit::ComPtr<Interface> object;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object.AsOut());
    if (FAILED(hr)) {
        const std::string hint = ActivationHint();
        ThrowCallFailure(operation, hr, hint.empty() ? nullptr : hint.c_str());
    }
    return object;
}

kit::ComPtr<IZRPBRegistration> CreateRegistrationService()
{
    return Create<IZRPBRegistration>(CLSID_ZRPBRegistration, IID_IZRPBRegistration,
                                     "CoCreateInstance(ZRPBRegistration)");
}

kit::ComPtr<IZRPBCatalogue> CreateCatalogue()
{
    return Create<IZRPBCatalogue>(CLSID_ZRPBCatalogue, IID_IZRPBCatalogue, "CoCreateInstance(ZRPBCatalogue)");
}

kit::ComPtr<IZRPBModuleInstallation> ModuleInstallationOf(const kit::ComPtr<IZRPBRegistration> &service)
{
    kit::ComPtr<IZRPBModuleInstallation> installation;
    ThrowIfFailed(service.QueryInterface(IID_IZRPBModuleInstallation, installation),
                  "QueryInterface(IZRPBModuleInstallation)");
    return installation;
}

} // namespace zrpb
