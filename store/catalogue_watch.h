// The watch on the catalogue file: how this process learns that another process (or a writer
// of its own, or someone with an editor) replaced or changed it, without polling.
//
// One watcher thread per catalogue path runs while anyone waits or listens, and none
// otherwise. It waits on a change notification of the catalogue's folder and looks at the
// file's stamp (change_stamp.h) after each one, so that what happens to other files of the
// folder (a writer's temporary file, the lock file) is no change. A new file in the
// catalogue's place (a writer's rename, a deletion) is a change at once; a change of the file
// in place is one once the folder has been quiet for kQuietMs, so that a file still being
// written is not reported half-way.
//
// Each change is reported once: the store is told first (so the next read in this process
// loads the file), then the waits are woken, then each listener is called on the watcher thread.
#pragma once

#include "store/change_stamp.h"

#include <functional>

namespace watch {

constexpr DWORD kQuietMs = 100;

// Waits until the catalogue at path is no longer at stamp (its CCatalogueStamp text), at most
// timeoutMs: true when it changed (at once when it already had), false when the time ran out.
// A process that sees the change this way tells the store as the watcher would.
bool WaitForChange(const kit::WString &path, const kit::WString &stamp, DWORD timeoutMs);

// The stamp of the file at path now; when it differs from the last one this process reported
// for path, the store is told that the file was replaced.
CCatalogueStamp CurrentStamp(const kit::WString &path);

// Called on the watcher thread after each change, with the new stamp's text.
using Listener = std::function<void(const kit::WString &stamp)>;

// While a listener is registered the watcher runs. Removal waits for a call of that listener
// that is under way, at most waitLimitMs (0: not at all, for a caller that knows the call under
// way is its own, come back through another thread), and never when it is made from the
// listener itself (on the watcher thread). Once Remove has returned, the listener is never
// called again.
class ListenerRegistration {
public:
    ListenerRegistration() noexcept = default;
    ListenerRegistration(const kit::WString &path, Listener listener);
    ListenerRegistration(const ListenerRegistration &) = delete;
    ListenerRegistration &operator=(const ListenerRegistration &) = delete;
    ~ListenerRegistration() { Remove(); }

    void Remove(DWORD waitLimitMs = INFINITE) noexcept;

private:
    kit::WString m_path;
    unsigned long m_id = 0;
};

// Test seam: how many watcher threads run now, in the whole process.
unsigned RunningWatchersForTesting() noexcept;

} // namespace watch
