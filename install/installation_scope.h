// The process-wide settings a bulk installation holds while it runs, each set on
// construction and put back on destruction, so every way out of the installation restores
// them.
#pragma once

#include "kit/platform.h"
#include "store/installation_flag.h"

namespace install {

// While set, every store access reads the catalogue afresh, so that what one module's
// DllInstall commits is seen by the next. Not a counter: an installation that ends clears it
// even while another, on a different service object, still runs.
class [[nodiscard]] InstallationInProgress {
public:
    InstallationInProgress() noexcept { g_installationInProgress.store(1); }
    InstallationInProgress(const InstallationInProgress &) = delete;
    InstallationInProgress &operator=(const InstallationInProgress &) = delete;
    ~InstallationInProgress() { g_installationInProgress.store(0); }
};

// No message box while modules load: critical errors, general protection faults and files
// that cannot be opened fail quietly, and misaligned accesses are fixed unseen.
constexpr UINT InstallationErrorMode =
    SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOALIGNMENTFAULTEXCEPT | SEM_NOOPENFILEERRORBOX;
static_assert(InstallationErrorMode == 0x8007);

class [[nodiscard]] ScopedErrorMode {
public:
    explicit ScopedErrorMode(UINT mode) noexcept : m_previous(SetErrorMode(mode)) {}
    ScopedErrorMode(const ScopedErrorMode &) = delete;
    ScopedErrorMode &operator=(const ScopedErrorMode &) = delete;
    ~ScopedErrorMode() { SetErrorMode(m_previous); }

private:
    UINT m_previous;
};

} // namespace install
