// CZRPBRegistration's IZRPBModuleHandOver: modules run in one process and what they changed
// applied in another, both within the installation of IZRPBModuleInstallation, which the
// runner the module set carries out (module_installation_runner.h).
#include "registration/registration_service.h"

#include "kit/com_boundary.h"
#include "registration/error_origin.h"
#include "registration/module_installation_runner.h"

namespace {

// The frame of each method: the object's lock, then the installation, read under it.
template <class Body>
HRESULT WithInstallation(CZRPBRegistration *object, const std::unique_ptr<IModuleInstallationSession> &installation,
                         const char *method, Body &&body) noexcept
{
    return kit::ComBoundary(ModuleOrigin(IID_IZRPBModuleHandOver, method), [&]() -> HRESULT {
        CZRPBRegistration::ObjectLock lock(object);
        if (!GetModuleInstallationRunner()) return E_NOTIMPL;
        if (!installation) return E_UNEXPECTED;
        return body(*installation);
    });
}

} // namespace

STDMETHODIMP CZRPBRegistration::RunModule(BSTR path, LONG flags, LONG *outcome, LONG *code, BSTR *changes)
{
    return WithInstallation(this, m_installation, __func__, [&](IModuleInstallationSession &installation) -> HRESULT {
        if (!outcome || !code || !changes) return E_POINTER;
        *outcome = *code = 0;
        *changes = nullptr;
        if (!path || !path[0]) return E_INVALIDARG;
        std::string bytes;
        ZRPB_RETURN_IF_FAILED(installation.RunModule(path, flags, *outcome, *code, bytes));
        *changes = SysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size()));
        return *changes ? S_OK : E_OUTOFMEMORY;
    });
}

STDMETHODIMP CZRPBRegistration::ApplyModuleChanges(BSTR changes, LONG flags)
{
    return WithInstallation(this, m_installation, __func__, [&](IModuleInstallationSession &installation) -> HRESULT {
        if (!changes) return E_INVALIDARG;
        return installation.ApplyChanges(std::string_view(reinterpret_cast<const char *>(changes), SysStringByteLen(changes)),
                                         flags);
    });
}
