// CFolderWatch: what the catalogue's watcher waits on besides its stop event: a change
// notification of the catalogue's folder and, when the catalogue is a symbolic link, one of the
// folder of the file it leads to (a change there is a change of the catalogue too).
//
// A notification can be missing: the process may get none (inotify instances are limited per
// user; some network shares give none under Windows), a folder may not exist (deleted, to be
// made again by a reinstall or a restore), or one in place may be on a folder that is no longer
// the one at its path. The watcher then looks at the stamp on its own every kLookMs, and arms
// the notifications again once they can be had: Refresh() after every wake finds out which.
#pragma once

#include "kit/handles.h"
#include "kit/platform.h"

#include <vector>

namespace watch {

// How often a watcher without its notifications looks at the catalogue's stamp.
constexpr DWORD kLookMs = 500;

class CFolderWatch {
public:
    explicit CFolderWatch(kit::WString path) : m_path(std::move(path)) {}
    CFolderWatch(const CFolderWatch &) = delete;
    CFolderWatch &operator=(const CFolderWatch &) = delete;

    // Arms what is missing, drops what no longer watches the folder at its path. True when
    // every folder that should be watched is; else Failure() says why not.
    bool Refresh();
    bool Complete() const noexcept { return m_complete; }
    DWORD Failure() const noexcept { return m_failure; }

    // The notifications to wait on, in place after Refresh.
    std::vector<HANDLE> Handles() const;
    // After a wait ended on Handles()[index]: what happened so far is forgotten, so that a
    // change after the caller's look at the file signals again. False when the notification
    // failed (then it is dropped and looked at no more).
    bool Forget(size_t index);
    // Every notification given up, after a wait on them failed: Refresh arms them again.
    void Drop() noexcept;

private:
    struct ChangeNotificationTraits {
        using Value = HANDLE;
        static Value Invalid() noexcept { return INVALID_HANDLE_VALUE; }
        static bool IsValid(Value v) noexcept { return v != INVALID_HANDLE_VALUE && v != nullptr; }
        static void Close(Value v) noexcept { FindCloseChangeNotification(v); }
    };
    using ChangeNotification = kit::ScopedHandle<ChangeNotificationTraits>;

    // A folder by its identity (volume and index): another folder made at the same path has
    // another one.
    struct FolderIdentity {
        DWORD volume = 0;
        ULONGLONG index = 0;
        bool operator==(const FolderIdentity &other) const noexcept
        {
            return volume == other.volume && index == other.index;
        }
    };
    static bool IdentityOf(const kit::WString &folder, FolderIdentity &identity);

    struct Watched {
        kit::WString folder;
        FolderIdentity identity;
        ChangeNotification notification;
    };

    // The folders to watch now: the catalogue's, and its target's when it is a link elsewhere.
    std::vector<kit::WString> FoldersNow() const;

    const kit::WString m_path;
    std::vector<Watched> m_watched;
    bool m_complete = false;
    DWORD m_failure = ERROR_SUCCESS;
};

// The folder that holds path ("." for a bare name).
kit::WString FolderOf(const kit::WString &path);

// Test seam: while set, no change notification is asked for, as in a process that can get none.
void RefuseChangeNotificationsForTesting(bool refuse) noexcept;

} // namespace watch
