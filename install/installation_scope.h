// InstallationScope: the process-wide settings that hold while bulk installations run. The
// installation-in-progress flag makes every store access read the catalogue afresh, so that
// what one module's DllInstall commits is seen by the next; the error mode keeps the system
// from showing message boxes while modules load.
//
// Installations on different service objects may overlap. The first one in sets both, and
// the last one out clears the flag and puts back the error mode found by the first, so an
// installation that ends early neither clears the flag under another that still runs nor
// leaves the quiet error mode behind for good.
#pragma once

#include "kit/platform.h"

namespace install {

// Critical errors, general protection faults and files that cannot be opened fail quietly,
// and misaligned accesses are fixed unseen.
constexpr UINT InstallationErrorMode =
    SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOALIGNMENTFAULTEXCEPT | SEM_NOOPENFILEERRORBOX;
static_assert(InstallationErrorMode == 0x8007);

class [[nodiscard]] InstallationScope {
public:
    InstallationScope() noexcept;
    InstallationScope(const InstallationScope &) = delete;
    InstallationScope &operator=(const InstallationScope &) = delete;
    ~InstallationScope();
};

} // namespace install
