// The watch on the catalogue file: how this process learns that another process (or a writer
// of its own, or someone with an editor) replaced or changed it.
//
// One watcher thread per catalogue path runs while anyone waits or listens, and for
// kIdleStopMs after, and none otherwise. It waits on change notifications of the catalogue's
// folder (and of the folder of its target when the catalogue is a symbolic link) and looks at
// the file's stamp (change_stamp.h) after each one, so that what happens to other files of the
// folder (a writer's temporary file, the lock file) is no change. Where no notification can be
// had (none for this process, a folder deleted and not made again yet, one that fails later) it
// looks at the stamp every kLookMs (folder_watch.h) and takes the notifications up again once
// it can. A new file in the catalogue's place (a writer's rename, a deletion) is a change at
// once; a change of the file in place is one once the folder has been quiet for kQuietMs, so
// that a file still being written is not reported half-way.
//
// Each change is reported once: the store is told first (so the next read in this process
// loads the file), then the waits are woken, then each listener is called on the watcher
// thread. The watcher thread is the module's (kit/module_thread.h): nobody joins it, and the
// module stays loaded until it has ended.
#pragma once

#include "store/change_stamp.h"

#include <functional>

namespace watch {

constexpr DWORD kQuietMs = 100;
// How long a watcher outlives its last wait or listener.
constexpr DWORD kIdleStopMs = 1000;

// Waits until the catalogue at path is no longer at stamp (its CCatalogueStamp text), at most
// timeoutMs: true when it changed (at once when it already had), false when the time ran out
// and the file is still at stamp (looked at once more then).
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

// Test seam: how many watcher threads run now, in the whole process. A watcher ends
// kIdleStopMs after the last wait or listener has gone.
unsigned RunningWatchersForTesting() noexcept;
// Test seam: whether the watcher of path runs without its notifications, looking instead.
bool LookingForTesting(const kit::WString &path);

} // namespace watch
