// The location check on posix: owners and mode bits, the way tools that run as root judge
// their files. An object passes when it is owned by root or the caller and, as the file or an
// installed folder, is writable by neither its group nor others; a folder above may be
// writable by others only with the sticky bit (such as /tmp), since then nobody can rename
// what they do not own in it. Links are followed one at a time, each link owned by root or
// the caller, and the folders that lead to a link are checked as well as its target's.
#include "tools/zrpb/location_check_platform.h"

#include "kit/text_conversion.h"

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zrpb {

namespace {

// Beyond this many links, as the kernel's own limit, the path is taken for a loop.
constexpr int MaxLinks = 40;

std::string UserName(uid_t uid)
{
    const passwd *entry = getpwuid(uid);
    return entry ? std::string("the user ") + entry->pw_name : "the user with uid " + std::to_string(uid);
}

std::string GroupName(gid_t gid)
{
    const group *entry = getgrgid(gid);
    return entry ? std::string("the group ") + entry->gr_name : "the group with gid " + std::to_string(gid);
}

class PosixLocationCheck final : public ObjectLocationCheck {
public:
    std::optional<UntrustedLocation> Check(const kit::WString &path, LocationRole role) override
    {
        std::string text = kit::ToUtf8(path);
        if (text.empty() || text[0] != '/') {
            char *folder = getcwd(nullptr, 0);
            if (!folder) return UntrustedLocation{text, "someone (the working folder cannot be read)"};
            text = std::string(folder) + "/" + text;
            std::free(folder);
        }
        int links = 0;
        return Walk(text, role, links);
    }

private:
    bool TrustedOwner(uid_t uid) const { return uid == 0 || uid == m_caller; }

    // Who besides root and the caller can change the object of info in its role.
    std::optional<std::string> Changers(const struct stat &info, LocationRole role) const
    {
        if (!TrustedOwner(info.st_uid)) return UserName(info.st_uid);
        const bool sticky = (info.st_mode & S_ISVTX) != 0;
        if (role == LocationRole::FolderAbove && sticky) return std::nullopt;
        if (info.st_mode & S_IWOTH) return std::string("every user");
        if (info.st_mode & S_IWGRP) return GroupName(info.st_gid);
        return std::nullopt;
    }

    std::optional<UntrustedLocation> Judge(const std::string &path, LocationRole role)
    {
        const bool remembered = role == LocationRole::FolderAbove;
        if (remembered) {
            const auto known = m_folders.find(path);
            if (known != m_folders.end()) return known->second;
        }
        std::optional<UntrustedLocation> found;
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) {
            if (errno != ENOENT && errno != ENOTDIR)
                found = UntrustedLocation{path, std::string("someone (its owner and mode cannot be read: ") +
                                                    std::strerror(errno) + ")"};
        } else if (std::optional<std::string> who = Changers(info, role)) {
            found = UntrustedLocation{path, std::move(*who)};
        }
        if (remembered) m_folders.emplace(path, found);
        return found;
    }

    // Down the components of an absolute path from the root, each folder judged as a folder
    // above and the last component in role; a link starts the walk again with its target, the
    // folders that led to the link already judged.
    std::optional<UntrustedLocation> Walk(const std::string &path, LocationRole role, int &links)
    {
        std::vector<std::string> components;
        for (size_t start = 0; start < path.size();) {
            size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            if (end > start) components.push_back(path.substr(start, end - start));
            start = end + 1;
        }
        std::string current = "/";
        if (components.empty()) return Judge(current, role);
        if (std::optional<UntrustedLocation> found = Judge(current, LocationRole::FolderAbove)) return found;
        for (size_t i = 0; i < components.size(); ++i) {
            const std::string &name = components[i];
            if (name == ".") continue;
            if (name == "..") {
                // current has no links in it: its parent by name is its parent.
                const size_t slash = current.find_last_of('/');
                current = slash == 0 ? "/" : current.substr(0, slash);
                continue;
            }
            const std::string next = current == "/" ? "/" + name : current + "/" + name;
            const bool last = i + 1 == components.size();
            struct stat entry {};
            if (lstat(next.c_str(), &entry) != 0) return last ? Judge(next, role) : std::nullopt;
            if (S_ISLNK(entry.st_mode)) {
                // Whoever owns the link can point it elsewhere.
                if (!TrustedOwner(entry.st_uid)) return UntrustedLocation{next, UserName(entry.st_uid)};
                if (++links > MaxLinks) return UntrustedLocation{next, "no one knows (too many links)"};
                std::string target(static_cast<size_t>(entry.st_size > 0 ? entry.st_size : 255) + 1, '\0');
                const ssize_t length = readlink(next.c_str(), target.data(), target.size());
                if (length < 0 || static_cast<size_t>(length) >= target.size())
                    return UntrustedLocation{next, "no one knows (the link cannot be read)"};
                target.resize(static_cast<size_t>(length));
                std::string rest = target[0] == '/' ? target : current + "/" + target;
                for (size_t j = i + 1; j < components.size(); ++j) rest += "/" + components[j];
                return Walk(rest, role, links);
            }
            if (std::optional<UntrustedLocation> found = Judge(next, last ? role : LocationRole::FolderAbove)) return found;
            current = next;
        }
        return std::nullopt;
    }

    const uid_t m_caller = geteuid();
    std::map<std::string, std::optional<UntrustedLocation>> m_folders;
};

} // namespace

std::unique_ptr<ObjectLocationCheck> MakeObjectLocationCheck() { return std::make_unique<PosixLocationCheck>(); }

} // namespace zrpb
