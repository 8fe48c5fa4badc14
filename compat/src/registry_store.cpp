// Locking, reading and replacing the registry file.
#include "registry_store.h"

#include "registry_format.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <cstdlib>

namespace wincompat::registry {

namespace {

std::string EnvText(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string HomeDirectory()
{
    std::string home = EnvText("HOME");
    if (!home.empty()) return home;
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return {};
}

void EnsureParentDirectory(const std::string &path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0777); // an existing folder is what we want
}

// Held for one operation. The lock file is opened afresh each time: an flock belongs to an
// open file description, which a forked child would otherwise share with its parent.
class FileLock {
public:
    FileLock(const std::string &path, int mode)
    {
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno == ENOENT) {
            // The folder is made on first use only, rather than looked at on every call.
            EnsureParentDirectory(path);
            m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        }
        if (m_fd < 0) return;
        while (::flock(m_fd, mode) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    ~FileLock()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Appends what is left of the file, or up to the end of the first line when `firstLine`;
// false on a read error.
bool ReadMore(int fd, std::string &text, bool firstLine)
{
    char buffer[8192];
    for (;;) {
        if (firstLine && text.find('\n') != std::string::npos) return true;
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buffer, static_cast<size_t>(n));
    }
}

std::string NewGeneration()
{
    uint64_t value = NewKeyId();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

bool WriteAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string RegistryFilePath()
{
    std::string path = EnvText("WINCOMPAT_REGISTRY");
    if (!path.empty()) return path;
    std::string config = EnvText("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') {
        std::string home = HomeDirectory();
        if (home.empty()) return {};
        config = home + "/.config";
    }
    return config + "/wincompat/registry";
}

Store &Store::Instance()
{
    // Never destroyed: modules that close keys from their own static destructors may run
    // after this library's.
    static Store *store = new Store;
    return *store;
}

LSTATUS Store::Read(const ReadOp &op)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    std::string path = RegistryFilePath();
    if (path.empty()) return ERROR_CANTOPEN;
    if (!Current(path)) {
        // Files are only ever replaced whole, so a reader that cannot take the lock (a folder
        // it may not write to) still reads a consistent file.
        FileLock lock(path + ".lock", LOCK_SH);
        if (LSTATUS status = Refresh(path)) return status;
    }
    return op(m_tree);
}

LSTATUS Store::Write(const WriteOp &op)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    std::string path = RegistryFilePath();
    if (path.empty()) return ERROR_CANTOPEN;
    FileLock lock(path + ".lock", LOCK_EX);
    if (!lock.Held()) return ERROR_CANTWRITE;
    if (!Current(path))
        if (LSTATUS status = Refresh(path)) return status;
    bool changed = false;
    LSTATUS status = op(m_tree, changed);
    if (changed && status == ERROR_SUCCESS) status = Save(path);
    // A failed operation may have changed part of the tree: the file is the truth.
    if (changed && status != ERROR_SUCCESS) m_valid = false;
    return status;
}

bool Store::Current(const std::string &path) const { return m_valid && m_path == path && m_stamp.Unchanged(path); }

LSTATUS Store::Refresh(const std::string &path)
{
    const timespec lookedAt = FileStamp::Now();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) return ERROR_CANTREAD;
        if (!m_valid || m_path != path || !m_generation.empty()) {
            m_tree.Clear();
            m_path = path;
            m_generation.clear();
            m_valid = true;
        }
        m_stamp.Absent();
        return ERROR_SUCCESS;
    }
    // Noted before the read, so that a change made meanwhile shows as a change later.
    FileStamp stamp;
    stamp.Pin(fd, lookedAt);
    if (stamp.Fd() < 0) return ERROR_CANTREAD;
    std::string text;
    if (!ReadMore(stamp.Fd(), text, true)) return ERROR_CANTREAD;
    const size_t newline = text.find('\n');
    const std::string header = text.substr(0, newline);
    std::string generation = GenerationOfHeader(header);
    if (m_valid && m_path == path && !generation.empty() && generation == m_generation) {
        m_stamp = std::move(stamp);
        return ERROR_SUCCESS;
    }

    m_valid = false;
    m_stamp.Forget();
    if (!ReadMore(stamp.Fd(), text, false)) return ERROR_CANTREAD;
    if (newline == std::string::npos) text += '\n';
    if (header.empty() && text.size() == 1) {
        m_tree.Clear(); // an empty file holds an empty registry
        m_generation.clear();
    } else if (!ParseRegistry(text, m_tree, m_generation)) {
        return ERROR_BADDB; // leave a damaged file alone rather than overwrite what it holds
    }
    m_path = path;
    m_valid = true;
    m_stamp = std::move(stamp);
    return ERROR_SUCCESS;
}

LSTATUS Store::Save(const std::string &path)
{
    std::string generation = NewGeneration();
    std::string text = FormatRegistry(m_tree, generation);
    std::string temporary = path + ".tmp." + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return ERROR_CANTWRITE;
    bool written = WriteAll(fd, text);
    if (::close(fd) != 0) written = false;
    m_stamp.Forget();
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return ERROR_CANTWRITE;
    }
    m_path = path;
    m_generation = generation;
    // Under the exclusive lock the file there is the one just written.
    const timespec lookedAt = FileStamp::Now();
    m_stamp.Pin(::open(path.c_str(), O_RDONLY | O_CLOEXEC), lookedAt);
    return ERROR_SUCCESS;
}

} // namespace wincompat::registry
