#include "install/installation_scope.h"

#include "kit/com_boundary.h"
#include "store/catalogue_writer.h"
#include "store/installation_view.h"
#include "store/registry_location.h"
#include "store/registry_store.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace install {

namespace {

using Clock = std::chrono::steady_clock;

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
        }
        // What could not be written must not go on being read from the cache either.
        if (dropped) ReleaseRegistryCache();
        SetErrorMode(m_errorModeBefore);
        return hr;
    }

    void WriteIfDue() noexcept
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        if (Due()) (void)WritePending();
    }

    bool NothingPending() noexcept
    {
        const std::lock_guard<std::mutex> guard(m_pendingLock);
        return m_pending.empty();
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
        // Also checked here, so that a module that commits and then runs for long does not keep
        // what earlier modules collected from the file for all that time.
        if (Due()) (void)WritePending();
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
        return !m_pending.empty() && m_path == path;
    }

private:
    bool Due() const { return Clock::now() - m_lastWrite >= CollectedChangesWriteInterval; }

    // With m_lock held. The pending operations leave the list only once they are in the file.
    HRESULT WritePending() noexcept
    {
        std::vector<CCatalogueOperation> pending;
        try {
            const std::lock_guard<std::mutex> guard(m_pendingLock);
            pending = m_pending;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        if (pending.empty()) return S_OK;
        const HRESULT hr = WriteOperations(m_path, pending, true);
        // A failing file is tried again after the next interval, not after every module.
        m_lastWrite = Clock::now();
        if (SUCCEEDED(hr)) {
            const std::lock_guard<std::mutex> guard(m_pendingLock);
            m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(pending.size()));
        }
        return hr;
    }

    std::mutex m_lock;
    unsigned m_count = 0;
    UINT m_errorModeBefore = 0;
    Clock::time_point m_lastWrite;

    std::mutex m_pendingLock;
    kit::WString m_path; // the catalogue the pending operations are for
    std::vector<CCatalogueOperation> m_pending;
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

HRESULT InstallationScope::Finish() noexcept
{
    if (m_finished) return S_OK;
    m_finished = true;
    return TheInstallations().End();
}

} // namespace install
