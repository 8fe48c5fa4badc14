// CZRPBRegistration's IZRPBModuleInstallation: the installation of single modules, which the
// service hands on to the runner the module set (module_installation_runner.h).
#include "registration/registration_service.h"

#include "kit/com_boundary.h"
#include "kit/guid_text.h"
#include "registration/error_origin.h"
#include "registration/module_installation_runner.h"

namespace {

// The frame of each method: the object's lock, the runner, the boundary that names the method.
template <class Body>
HRESULT WithRunner(CZRPBRegistration *object, const char *method, Body &&body,
                   const IID &iid = IID_IZRPBModuleInstallation) noexcept
{
    return kit::ComBoundary(ModuleOrigin(iid, method), [&]() -> HRESULT {
        CZRPBRegistration::ObjectLock lock(object);
        const ModuleInstallationRunner *runner = GetModuleInstallationRunner();
        if (!runner) return E_NOTIMPL;
        return body(*runner);
    });
}

bool IsMissing(BSTR text) noexcept { return !text || !text[0]; }

} // namespace

CZRPBRegistration::CZRPBRegistration() = default;

CZRPBRegistration::~CZRPBRegistration() = default;

STDMETHODIMP CZRPBRegistration::BeginInstallation()
{
    return WithRunner(this, __func__, [&](const ModuleInstallationRunner &runner) -> HRESULT {
        if (m_installation) return S_FALSE;
        m_installation = runner.begin();
        return m_installation ? S_OK : E_OUTOFMEMORY;
    });
}

STDMETHODIMP CZRPBRegistration::InstallModule(BSTR path, LONG flags, LONG *outcome, LONG *code, VARIANT_BOOL *written)
{
    return WithRunner(this, __func__, [&](const ModuleInstallationRunner &runner) -> HRESULT {
        if (!outcome || !code || !written) return E_POINTER;
        *outcome = *code = 0;
        *written = VARIANT_FALSE;
        if (IsMissing(path)) return E_INVALIDARG;
        // Outside an installation the module is one of its own.
        std::unique_ptr<IModuleInstallationSession> own;
        IModuleInstallationSession *installation = m_installation.get();
        if (!installation) {
            own = runner.begin();
            if (!own) return E_OUTOFMEMORY;
            installation = own.get();
        }
        bool allWritten = false;
        ZRPB_RETURN_IF_FAILED(installation->InstallModule(path, flags, *outcome, *code, allWritten));
        if (own) {
            ZRPB_RETURN_IF_FAILED(own->Finish());
            allWritten = true;
        }
        *written = allWritten ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

STDMETHODIMP CZRPBRegistration::EndInstallation()
{
    return WithRunner(this, __func__, [&](const ModuleInstallationRunner &) -> HRESULT {
        if (!m_installation) return S_FALSE;
        const std::unique_ptr<IModuleInstallationSession> installation = std::move(m_installation);
        return installation->Finish();
    });
}

STDMETHODIMP CZRPBRegistration::RecordModuleOutcome(BSTR path, LONG outcome, LONG code)
{
    return WithRunner(this, __func__, [&](const ModuleInstallationRunner &runner) -> HRESULT {
        if (IsMissing(path) || outcome < ZRPBModuleInstalled || outcome > ZRPBModuleFailedValidation) return E_INVALIDARG;
        if (m_installation) return m_installation->RecordOutcome(path, outcome, code, nullptr);
        return runner.recordOutcome(path, outcome, code, nullptr);
    });
}

STDMETHODIMP CZRPBRegistration::RecordModuleOutcomeWithReason(BSTR path, LONG outcome, LONG code, BSTR reason)
{
    return WithRunner(this, __func__, [&](const ModuleInstallationRunner &runner) -> HRESULT {
        if (IsMissing(path) || IsMissing(reason) || outcome < ZRPBModuleInstalled || outcome > ZRPBModuleUntrusted)
            return E_INVALIDARG;
        if (m_installation) return m_installation->RecordOutcome(path, outcome, code, reason);
        return runner.recordOutcome(path, outcome, code, reason);
    }, IID_IZRPBModuleInstallation2);
}

STDMETHODIMP CZRPBRegistration::ForgetModule(BSTR path)
{
    return WithRunner(this, __func__, [&](const ModuleInstallationRunner &runner) -> HRESULT {
        if (IsMissing(path)) return E_INVALIDARG;
        return runner.forget(path);
    });
}

STDMETHODIMP CZRPBRegistration::ForgetModulePlugin(REFCLSID plugin, REFGUID category)
{
    return WithRunner(this, __func__, [&](const ModuleInstallationRunner &runner) -> HRESULT {
        const kit::FormattedGuid pluginText(plugin);
        const kit::FormattedGuid categoryText(category);
        return runner.forgetPlugin(std::string(pluginText.Ascii()), std::string(categoryText.Ascii()));
    }, IID_IZRPBModuleInstallation2);
}
