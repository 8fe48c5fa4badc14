#include "install/module_installation.h"

#include "install/installation_scope.h"
#include "install/module_run.h"

#include <new>

namespace install {

namespace {

class ModuleInstallationSession final : public IModuleInstallationSession {
public:
    HRESULT InstallModule(BSTR path, LONG, LONG &outcome, LONG &code, bool &written) noexcept override
    {
        const ModuleOutcome result = RunModule(path, InstallTrace(0), m_scope);
        outcome = result.result;
        code = result.code;
        written = m_scope.AllWritten();
        return S_OK;
    }

    HRESULT Finish() noexcept override { return m_scope.Finish(); }

private:
    InstallationScope m_scope;
};

std::unique_ptr<IModuleInstallationSession> Begin() noexcept
{
    return std::unique_ptr<IModuleInstallationSession>(new (std::nothrow) ModuleInstallationSession);
}

HRESULT RecordOutcome(BSTR, LONG, LONG) noexcept { return E_NOTIMPL; }

HRESULT Forget(BSTR) noexcept { return E_NOTIMPL; }

const ModuleInstallationRunner Runner = {&Begin, &RecordOutcome, &Forget};

} // namespace

const ModuleInstallationRunner &TheModuleInstallationRunner() noexcept { return Runner; }

} // namespace install
