// How the store tells with one stat that the registry file is still the one it read, so that
// an unchanged file costs neither the lock nor a read.
//
// The file read last stays open: its inode number cannot pass to a file created later, and
// writers replace the file by renaming a new one over it, so the same device and inode mean
// the same file. Size and times catch a file rewritten in place. A change made within the
// timestamps' resolution of the moment the file was looked at could leave size and times as
// they were, so a file changed that recently proves nothing: the store then reads its header
// as before, until its last change is safely older than the store's last look.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <string>

namespace wincompat::registry {

class FileStamp {
public:
    FileStamp() = default;
    FileStamp(const FileStamp &) = delete;
    FileStamp &operator=(const FileStamp &) = delete;
    FileStamp &operator=(FileStamp &&other) noexcept;
    ~FileStamp() { Forget(); }

    // The moment to pass to Pin: taken before the file is opened.
    static timespec Now();

    // Keeps `fd` open and notes what it is now; `lookedAt` is a moment before it was opened.
    // Nothing is known when the file cannot be looked at.
    void Pin(int fd, const timespec &lookedAt);
    // The pinned file, -1 when there is none.
    int Fd() const { return m_fd; }
    // Notes that there was no file at all.
    void Absent();
    // Closes the pinned file; nothing is known afterwards.
    void Forget();

    // True when `path` names the file pinned, unchanged since it was looked at, or still no
    // file where there was none.
    bool Unchanged(const std::string &path) const;

private:
    enum class Known { Nothing, File, NoFile };
    Known m_known = Known::Nothing;
    int m_fd = -1;
    struct stat m_stat {};
    timespec m_lookedAt{};
};

} // namespace wincompat::registry
