#include "install/module_installation.h"

#include "install/installation_scope.h"
#include "install/module_recording.h"
#include "install/module_run.h"
#include "kit/com_boundary.h"
#include "kit/text_conversion.h"
#include "store/module_record_file.h"
#include "store/registry_location.h"

#include <new>

namespace install {

namespace {

class ModuleInstallationSession final : public IModuleInstallationSession {
public:
    HRESULT InstallModule(BSTR path, LONG flags, LONG &outcome, LONG &code, bool &written) noexcept override
    {
        return kit::ComBoundary([&]() -> HRESULT {
            const std::vector<ModulePlugin> *earlier = nullptr;
            if (flags & ZRPBInstallDropUnregistered) {
                // The records as the installation found them: a module's earlier version is
                // what was recorded before this installation ran it.
                if (!m_earlierRead) {
                    m_earlierRead = true;
                    (void)ReadModuleRecords(GetRegistryPath(), m_earlier);
                }
                if (const ModuleRecord *record = m_earlier.Find(kit::ToUtf8(path))) earlier = &record->plugins;
            }
            const ModuleOutcome result = RunModule(path, InstallTrace(0), m_scope, earlier, ModuleLoading::ByFullPath);
            outcome = result.result;
            code = result.code;
            written = m_scope.AllWritten();
            return S_OK;
        });
    }

    HRESULT Finish() noexcept override { return m_scope.Finish(); }

private:
    InstallationScope m_scope;
    bool m_earlierRead = false;
    ModuleRecords m_earlier;
};

std::unique_ptr<IModuleInstallationSession> Begin() noexcept
{
    return std::unique_ptr<IModuleInstallationSession>(new (std::nothrow) ModuleInstallationSession);
}

HRESULT RecordOutcome(BSTR path, LONG outcome, LONG code, BSTR reason) noexcept
{
    return kit::ComBoundary([&]() {
        ModuleRecord record = NewModuleRecord(path, outcome, code, {});
        if (reason) record.reason = kit::ToUtf8(reason);
        return UpdateModuleRecords(GetRegistryPath(), [&](ModuleRecords &records) { PutModuleRecord(records, record); });
    });
}

HRESULT Forget(BSTR path) noexcept
{
    return kit::ComBoundary([&]() {
        const std::string name = kit::ToUtf8(path);
        bool removed = false;
        const HRESULT hr = UpdateModuleRecords(GetRegistryPath(), [&](ModuleRecords &records) { removed = records.Remove(name); });
        return FAILED(hr) ? hr : removed ? S_OK : S_FALSE;
    });
}

const ModuleInstallationRunner Runner = {&Begin, &RecordOutcome, &Forget};

} // namespace

const ModuleInstallationRunner &TheModuleInstallationRunner() noexcept { return Runner; }

} // namespace install
