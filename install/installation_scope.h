// InstallationScope: what holds while bulk installations run in this process, in one place.
//
// - The error mode: critical errors, general protection faults and files that cannot be opened
//   fail quietly while modules load.
// - The collection: a commit or removal of a plugin description that a module makes in its
//   DllInstall does not rewrite the catalogue itself. The store hands it to the running
//   installation (store/installation_view.h), which keeps it in memory, applies it at once to
//   what this process reads, and writes what it holds whenever it finds that 250 ms (more
//   for a catalogue whose write takes long) have passed since the last write, and before the installation returns: under the writer lock, applied
//   to the file as it is at that moment, so that what other processes wrote in between is
//   kept.
// - While an installation runs, the store reads the file afresh at every access, so that what
//   a module reads includes what other processes wrote meanwhile.
//
// Installations on different service objects may overlap. They share all of it: the first one
// in sets the error mode and starts the collection, and the last one out writes what is left,
// puts back the error mode found by the first and ends the collection.
#pragma once

#include "kit/platform.h"
#include "store/catalogue_operation.h"
#include "store/module_records.h"

#include <chrono>
#include <vector>

namespace install {

// Critical errors, general protection faults and files that cannot be opened fail quietly,
// and misaligned accesses are fixed unseen.
constexpr UINT InstallationErrorMode =
    SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOALIGNMENTFAULTEXCEPT | SEM_NOOPENFILEERRORBOX;
static_assert(InstallationErrorMode == 0x8007);

// The shortest time between two writes of collected changes while modules keep returning
// (longer for a catalogue whose write takes long: installation_scope.cpp).
constexpr std::chrono::milliseconds CollectedChangesWriteInterval{250};

// One installation's share: begun by the constructor; Finish writes what is collected (its
// result is the installation's). An unfinished scope finishes when it is destroyed.
class [[nodiscard]] InstallationScope {
public:
    InstallationScope() noexcept;
    InstallationScope(const InstallationScope &) = delete;
    InstallationScope &operator=(const InstallationScope &) = delete;
    ~InstallationScope();

    // Writes the collected changes when the interval has passed since the last write. A
    // failure keeps them for the next attempt.
    void WriteIfDue() noexcept;
    // Whether nothing collected waits for a write: everything committed so far is in the file,
    // and every record taken is in the records file.
    bool AllWritten() const noexcept;

    // The module records. The plugins that commits of this thread describe between BeginModule
    // and EndModule are the module's; EndModule hands them over. A record taken by Record is
    // written to the records file after the catalogue changes collected before it, so that a
    // record never claims a registration the catalogue does not hold.
    void BeginModule() noexcept;
    std::vector<ModulePlugin> EndModule() noexcept;
    void Record(ModuleRecord record) noexcept;
    HRESULT Finish() noexcept;

    // For a worker whose changes another process writes: from now on this process writes
    // nothing of what is collected, neither between modules nor at the end, and the operations
    // that this thread's commits make between BeginModule and EndModule are kept in operations
    // as they are collected.
    void HandOver() noexcept;
    void KeepOperations(std::vector<CCatalogueOperation> *operations) noexcept;
    // For the process that writes: an operation another process collected, taken as this
    // process's commits are.
    HRESULT Apply(const CCatalogueOperation &operation) noexcept;

private:
    bool m_finished = false;
    bool m_handingOver = false;
    std::vector<ModulePlugin> m_moduleRegistrations;
};

} // namespace install
