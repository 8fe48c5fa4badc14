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

    // The object of an entry, from its own status, in its role.
    std::optional<UntrustedLocation> Judge(const std::string &path, const struct stat &info, LocationRole role) const
    {
        if (std::optional<std::string> who = Changers(info, role)) return UntrustedLocation{path, std::move(*who)};
        return std::nullopt;
    }

    static UntrustedLocation Unreadable(const std::string &path, int error)
    {
        return UntrustedLocation{path, std::string("someone (its owner and mode cannot be read: ") + std::strerror(error) + ")"};
    }

    // A folder reached by its path's text: where it really is, and the first folder on the way
    // there that others can change. Remembered by the text, so the modules of one folder walk
    // the way there once.
    struct Folder {
        std::string real;
        std::optional<UntrustedLocation> found;
    };

    static std::pair<std::string, std::string> Split(const std::string &path)
    {
        const size_t slash = path.find_last_of('/');
        return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
    }

    static std::string Join(const std::string &folder, const std::string &name)
    {
        return folder == "/" ? "/" + name : folder + "/" + name;
    }

    static std::string Trimmed(std::string path)
    {
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        return path;
    }

    const Folder &ResolveFolder(const std::string &text, int &links)
    {
        const auto known = m_folders.find(text);
        if (known != m_folders.end()) return known->second;
        Folder folder;
        if (text == "/") {
            struct stat info {};
            folder.real = "/";
            if (stat("/", &info) != 0) folder.found = Unreadable("/", errno);
            else folder.found = Judge("/", info, LocationRole::FolderAbove);
            return m_folders.emplace(text, std::move(folder)).first->second;
        }
        const auto [parentText, name] = Split(text);
        const Folder parent = ResolveFolder(parentText, links);
        if (parent.found || name.empty() || name == ".") {
            folder = parent;
        } else if (name == "..") {
            // The parent of a real path is real, and was judged on the way to it.
            folder.real = Split(parent.real).first;
        } else {
            folder = Entry(Join(parent.real, name), parent.real, LocationRole::FolderAbove, links,
                           [&](const std::string &target) { return ResolveFolder(target, links); });
        }
        return m_folders.emplace(text, std::move(folder)).first->second;
    }

    // The entry at path in folder (real): judged in role from its own status, or, for a link,
    // owned by root or the caller and followed to its target by follow.
    template <class Follow>
    Folder Entry(const std::string &path, const std::string &folder, LocationRole role, int &links, Follow &&follow)
    {
        struct stat entry {};
        if (lstat(path.c_str(), &entry) != 0) {
            // Not there: nothing will be loaded from it.
            if (errno == ENOENT || errno == ENOTDIR) return Folder{path, std::nullopt};
            return Folder{path, Unreadable(path, errno)};
        }
        if (!S_ISLNK(entry.st_mode)) return Folder{path, Judge(path, entry, role)};
        // Whoever owns the link can point it elsewhere.
        if (!TrustedOwner(entry.st_uid)) return Folder{path, UntrustedLocation{path, UserName(entry.st_uid)}};
        if (++links > MaxLinks) return Folder{path, UntrustedLocation{path, "no one knows (too many links)"}};
        std::string target(static_cast<size_t>(entry.st_size > 0 ? entry.st_size : 255) + 1, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<size_t>(length) >= target.size())
            return Folder{path, UntrustedLocation{path, "no one knows (the link cannot be read)"}};
        target.resize(static_cast<size_t>(length));
        return follow(Trimmed(target[0] == '/' ? target : Join(folder, target)));
    }

    // The object at an absolute path in role, after the folders that lead to it.
    std::optional<UntrustedLocation> Walk(const std::string &path, LocationRole role, int &links)
    {
        const std::string text = Trimmed(path);
        if (text == "/") {
            const Folder &root = ResolveFolder(text, links);
            if (root.found || role == LocationRole::FolderAbove) return root.found;
            struct stat info {};
            if (stat("/", &info) != 0) return Unreadable("/", errno);
            return Judge("/", info, role);
        }
        const auto [parentText, name] = Split(text);
        const Folder parent = ResolveFolder(parentText, links);
        if (parent.found) return parent.found;
        if (name == "." || name == "..") return Walk(name == "." ? parent.real : Split(parent.real).first, role, links);
        return Entry(Join(parent.real, name), parent.real, role, links, [&](const std::string &target) {
                   return Folder{target, Walk(target, role, links)};
               }).found;
    }

    const uid_t m_caller = geteuid();
    std::map<std::string, Folder> m_folders;
};

} // namespace

std::unique_ptr<ObjectLocationCheck> MakeObjectLocationCheck() { return std::make_unique<PosixLocationCheck>(); }

} // namespace zrpb
