#include "install/installation_scope.h"

#include "install/module_recording.h"
#include "kit/com_boundary.h"
#include "store/catalogue_writer.h"
#include "store/installation_view.h"
#include "store/module_record_file.h"
#include "store/registry_location.h"
#include "store/registry_store.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace install {

namespace {

using Clock = std::chrono::steady_clock;

// Between two writes of collected changes at least this many times the last write's own time
// passes: the writes then take at most a ninth of the installation, whatever the size.
constexpr int WriteCostFactor = 8;

// The plugins of the module whose DllInstall this thread runs, while it runs.
thread_local std::vector<ModulePlugin> *t_moduleRegistrations = nullptr;
// Where a worker that hands its changes over keeps the operations of that module.
thread_local std::vector<CCatalogueOperation> *t_moduleOperations = nullptr;

// Without memory for the note the module's record lacks the plugin, and the commit stands.
void NoteRegistration(const CCatalogueOperation &operation) noexcept
{
    if (!t_moduleRegistrations || operation.Path().size() != 2) return;
    try {
        const ModulePlugin plugin{operation.Path()[1], operation.Path()[0]};
        std::vector<ModulePlugin> &plugins = *t_moduleRegistrations;
        const auto found = std::find(plugins.begin(), plugins.end(), plugin);
        if (operation.IsRemoval()) {
            if (found != plugins.end()) plugins.erase(found);
        } else if (found == plugins.end()) {
            plugins.push_back(plugin);
        }
    } catch (...) {
    }
}

// Lock order: the installations' lock, then the writer lock, then the store lock, then the lock
// of the pending list. The store applies the pending list under its own lock, so that list has
// a lock of its own, taken last.
class Installations final : public IInstallationView {
public:
    void Begin() noexcept
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        if (m_count++ != 0) return;
        m_errorModeBefore = SetErrorMode(InstallationErrorMode);
        try {
            const kit::WString path = GetRegistryPath();
            const std::lock_guard<std::mutex> pendingGuard(m_pendingLock);
            m_path = path;
        } catch (...) {
            // Without the path nothing can be collected: the changes are written one by one.
            return;
        }
        m_lastWrite = Clock::now();
        SetInstallationView(this);
    }

    HRESULT End() noexcept
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        // Every installation writes what is collected when it ends, so its own changes are in
        // the file when it returns, whoever else is still running.
        const HRESULT hr = WritePending();
        if (--m_count != 0) return hr;
        SetInstallationView(nullptr);
        bool dropped = false;
        {
            const std::lock_guard<std::mutex> pendingGuard(m_pendingLock);
            dropped = !m_pending.empty();
            m_pending.clear();
            m_pendingRecords.clear();
        }
        // What could not be written must not go on being read from the cache either.
        if (dropped) ReleaseRegistryCache();
        SetErrorMode(m_errorModeBefore);
        return hr;
    }

    // While a worker hands its changes over, nothing collected is written: the collection
    // only lets the process see them.
    void HandOver() noexcept
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        ++m_handingOver;
    }

    void EndHandOver() noexcept
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        --m_handingOver;
    }

    void WriteIfDue() noexcept
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        if (Due()) WriteUnreported();
    }

    bool NothingPending() noexcept
    {
        const std::lock_guard<std::mutex> guard(m_pendingLock);
        return m_pending.empty() && m_pendingRecords.empty();
    }

    void Record(ModuleRecord record) noexcept
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        if (RunningInstallation() != this) return;
        try {
            const std::lock_guard<std::mutex> pendingGuard(m_pendingLock);
            m_pendingRecords.push_back(std::move(record));
        } catch (...) {
            // A record that is not kept costs the module a run next time, nothing more.
        }
    }

    HRESULT Collect(const CCatalogueOperation &operation) override
    {
        std::unique_lock<std::mutex> guard(m_lock);
        if (RunningInstallation() != this) return S_FALSE;
        {
            const std::lock_guard<std::mutex> pendingGuard(m_pendingLock);
            m_pending.push_back(operation);
        }
        try {
            UpdateCachedCatalogue(m_path, [&](CXmlRegistry &root) { (void)operation.Apply(root); });
        } catch (...) {
            // A change this process cannot see is not written behind its back either.
            const std::lock_guard<std::mutex> pendingGuard(m_pendingLock);
            m_pending.pop_back();
            throw;
        }
        NoteRegistration(operation);
        if (t_moduleOperations) t_moduleOperations->push_back(operation);
        // Also checked here, so that a module that commits and then runs for long does not keep
        // what earlier modules collected from the file for all that time. Only inside a
        // module's DllInstall: what the installation's own caller commits between modules (an
        // import's descriptions) is written with the next module, or once, when it ends.
        if (t_moduleRegistrations && Due()) WriteUnreported();
        return S_OK;
    }

    void ApplyCollected(const kit::WString &path, CXmlRegistry &root) override
    {
        const std::lock_guard<std::mutex> guard(m_pendingLock);
        if (m_pending.empty() || m_path != path) return;
        for (const CCatalogueOperation &operation : m_pending) (void)operation.Apply(root);
    }

    bool HasCollected(const kit::WString &path) noexcept override
    {
        const std::lock_guard<std::mutex> guard(m_pendingLock);
        // While they are written, the written tree holds every one of them: nothing can be
        // collected meanwhile (Collect waits for m_lock), so the tree is the version as it is.
        return !m_pending.empty() && m_path == path && !m_writingAll;
    }

private:
    // A write between modules: a failure is tried again by the next one, and reported only by
    // the last, so what it knew of the failure is not kept either.
    void WriteUnreported() noexcept
    {
        if (FAILED(WritePending())) kit::ClearErrorDetail();
    }

    // A write costs what the whole file costs, so a catalogue that grows with the installation
    // would make writes at a fixed interval take ever more of it: the interval grows with the
    // time the last write took, and writing keeps to a bounded share of the installation.
    void SetWritingAll(bool writing) noexcept
    {
        const std::lock_guard<std::mutex> guard(m_pendingLock);
        m_writingAll = writing;
    }

    bool Due() const
    {
        const auto interval = std::max<Clock::duration>(CollectedChangesWriteInterval, m_lastWriteCost * WriteCostFactor);
        return Clock::now() - m_lastWrite >= interval;
    }

    // With m_lock held. A failing file is tried again after the next interval, not after every
    // module; the records are rewritten whole too, so their time counts with the catalogue's.
    HRESULT WritePending() noexcept
    {
        if (m_handingOver != 0) return S_OK;
        const Clock::time_point started = Clock::now();
        const HRESULT hr = WritePendingNow();
        if (hr == S_FALSE) return S_OK; // nothing to write
        m_lastWrite = Clock::now();
        m_lastWriteCost = m_lastWrite - started;
        return hr;
    }

    // The pending operations leave the list only once they are in the file, and the records
    // taken before them only once they are in theirs.
    HRESULT WritePendingNow() noexcept
    {
        std::vector<CCatalogueOperation> pending;
        std::vector<ModuleRecord> records;
        try {
            const std::lock_guard<std::mutex> guard(m_pendingLock);
            pending = m_pending;
            records = m_pendingRecords;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        if (pending.empty() && records.empty()) return S_FALSE;
        SetWritingAll(true);
        HRESULT hr = pending.empty() ? S_OK : WriteOperations(m_path, pending, true);
        SetWritingAll(false);
        if (FAILED(hr)) return hr;
        {
            const std::lock_guard<std::mutex> guard(m_pendingLock);
            m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(pending.size()));
        }
        if (records.empty()) return hr;
        // The catalogue holds what the records are about: only now may they claim it. A record
        // that cannot be written costs its module a run next time; it is no failure of the
        // installation, whose result speaks of the catalogue alone.
        const HRESULT recorded = UpdateModuleRecords(m_path, [&](ModuleRecords &file) {
            for (const ModuleRecord &record : records) PutModuleRecord(file, record);
        });
        if (SUCCEEDED(recorded)) {
            const std::lock_guard<std::mutex> guard(m_pendingLock);
            m_pendingRecords.erase(m_pendingRecords.begin(),
                                   m_pendingRecords.begin() + static_cast<std::ptrdiff_t>(records.size()));
        }
        return hr;
    }

    std::mutex m_lock;
    unsigned m_count = 0;
    unsigned m_handingOver = 0;
    UINT m_errorModeBefore = 0;
    Clock::time_point m_lastWrite;
    Clock::duration m_lastWriteCost{};

    std::mutex m_pendingLock;
    kit::WString m_path; // the catalogue the pending operations are for
    std::vector<CCatalogueOperation> m_pending;
    std::vector<ModuleRecord> m_pendingRecords;
    bool m_writingAll = false; // WritePending is writing every pending operation
};

Installations &TheInstallations() noexcept
{
    static Installations installations;
    return installations;
}

} // namespace

InstallationScope::InstallationScope() noexcept { TheInstallations().Begin(); }

InstallationScope::~InstallationScope()
{
    if (!m_finished) Finish();
}

void InstallationScope::WriteIfDue() noexcept { TheInstallations().WriteIfDue(); }

bool InstallationScope::AllWritten() const noexcept { return TheInstallations().NothingPending(); }

void InstallationScope::BeginModule() noexcept
{
    m_moduleRegistrations.clear();
    t_moduleRegistrations = &m_moduleRegistrations;
}

std::vector<ModulePlugin> InstallationScope::EndModule() noexcept
{
    t_moduleRegistrations = nullptr;
    return std::move(m_moduleRegistrations);
}

void InstallationScope::Record(ModuleRecord record) noexcept { TheInstallations().Record(std::move(record)); }

HRESULT InstallationScope::Finish() noexcept
{
    if (m_finished) return S_OK;
    m_finished = true;
    const HRESULT hr = TheInstallations().End();
    if (m_handingOver) TheInstallations().EndHandOver();
    return hr;
}

void InstallationScope::HandOver() noexcept
{
    if (m_handingOver || m_finished) return;
    m_handingOver = true;
    TheInstallations().HandOver();
}

void InstallationScope::KeepOperations(std::vector<CCatalogueOperation> *operations) noexcept
{
    t_moduleOperations = operations;
}

HRESULT InstallationScope::Apply(const CCatalogueOperation &operation) noexcept
{
    return kit::ComBoundary([&]() -> HRESULT {
        const HRESULT hr = TheInstallations().Collect(operation);
        // The installation is this scope's, so it takes every operation while it runs.
        return hr == S_FALSE ? E_UNEXPECTED : hr;
    });
}

} // namespace install
