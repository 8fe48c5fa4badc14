#include "registry_file_stamp.h"

#include <unistd.h>

#include <cerrno>

namespace wincompat::registry {

namespace {

// Well above the coarsest change times of the file systems in use (one second on some,
// two on others): a change at least this much older than a look cannot share its change
// time with a later change.
constexpr time_t kSettleSeconds = 2;

bool SameTime(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool Before(const timespec &a, const timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

} // namespace

timespec FileStamp::Now()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

FileStamp &FileStamp::operator=(FileStamp &&other) noexcept
{
    if (this != &other) {
        Forget();
        m_known = other.m_known;
        m_fd = other.m_fd;
        m_stat = other.m_stat;
        m_lookedAt = other.m_lookedAt;
        other.m_fd = -1;
        other.m_known = Known::Nothing;
    }
    return *this;
}

void FileStamp::Pin(int fd, const timespec &lookedAt)
{
    Forget();
    if (fd < 0) return;
    if (::fstat(fd, &m_stat) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_lookedAt = lookedAt;
    m_known = Known::File;
}

void FileStamp::Absent()
{
    Forget();
    m_known = Known::NoFile;
}

void FileStamp::Forget()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_known = Known::Nothing;
}

bool FileStamp::Unchanged(const std::string &path) const
{
    if (m_known == Known::Nothing) return false;
    struct stat now;
    if (::stat(path.c_str(), &now) != 0) return errno == ENOENT && m_known == Known::NoFile;
    if (m_known != Known::File) return false;
    const timespec settled{m_lookedAt.tv_sec - kSettleSeconds, m_lookedAt.tv_nsec};
    return now.st_dev == m_stat.st_dev && now.st_ino == m_stat.st_ino && now.st_size == m_stat.st_size &&
           SameTime(now.st_mtim, m_stat.st_mtim) && SameTime(now.st_ctim, m_stat.st_ctim) &&
           Before(m_stat.st_ctim, settled);
}

} // namespace wincompat::registry
