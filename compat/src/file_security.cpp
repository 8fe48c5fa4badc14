// Security descriptors of files, in this platform's own form: the file's user, group and mode.
#include <windows.h>

#include "platform_error.h"
#include "utf.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using wincompat::FailWith;
using wincompat::FileError;

constexpr SECURITY_INFORMATION kKnownParts =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
constexpr DWORD kMagic = 0x57435344; // "WCSD"

struct Descriptor {
    DWORD magic;
    SECURITY_INFORMATION parts;
    uid_t owner;
    gid_t group;
    mode_t mode; // the permission bits only
};

template <class F> BOOL WithPath(LPCWSTR path, F &&body)
{
    if (!path) return FailWith(ERROR_INVALID_PARAMETER);
    return wincompat::Guarded<BOOL>(FALSE, [&] { return body(wincompat::ToUtf8(path)); });
}

} // namespace

STDAPI_(BOOL) GetFileSecurityW(LPCWSTR lpFileName, SECURITY_INFORMATION RequestedInformation,
                               PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD nLength, LPDWORD lpnLengthNeeded)
{
    if (!lpnLengthNeeded || (RequestedInformation & ~kKnownParts)) return FailWith(ERROR_INVALID_PARAMETER);
    return WithPath(lpFileName, [&](const std::string &path) -> BOOL {
        struct stat info;
        if (stat(path.c_str(), &info) != 0) return FailWith(FileError(errno, path));
        *lpnLengthNeeded = sizeof(Descriptor);
        if (nLength < sizeof(Descriptor) || !pSecurityDescriptor) return FailWith(ERROR_INSUFFICIENT_BUFFER);
        const Descriptor descriptor{kMagic, RequestedInformation, info.st_uid, info.st_gid,
                                    static_cast<mode_t>(info.st_mode & 07777)};
        std::memcpy(pSecurityDescriptor, &descriptor, sizeof descriptor);
        return TRUE;
    });
}

STDAPI_(BOOL) SetFileSecurityW(LPCWSTR lpFileName, SECURITY_INFORMATION SecurityInformation,
                               PSECURITY_DESCRIPTOR pSecurityDescriptor)
{
    if (!pSecurityDescriptor || (SecurityInformation & ~kKnownParts)) return FailWith(ERROR_INVALID_PARAMETER);
    Descriptor descriptor;
    std::memcpy(&descriptor, pSecurityDescriptor, sizeof descriptor);
    if (descriptor.magic != kMagic || (SecurityInformation & ~descriptor.parts))
        return FailWith(ERROR_INVALID_SECURITY_DESCR);
    return WithPath(lpFileName, [&](const std::string &path) -> BOOL {
        const uid_t owner = (SecurityInformation & OWNER_SECURITY_INFORMATION) ? descriptor.owner : static_cast<uid_t>(-1);
        const gid_t group = (SecurityInformation & GROUP_SECURITY_INFORMATION) ? descriptor.group : static_cast<gid_t>(-1);
        if ((owner != static_cast<uid_t>(-1) || group != static_cast<gid_t>(-1)) && chown(path.c_str(), owner, group) != 0) {
            if (errno != EPERM) return FailWith(FileError(errno, path));
            return FailWith(owner != static_cast<uid_t>(-1) ? ERROR_INVALID_OWNER : ERROR_INVALID_PRIMARY_GROUP);
        }
        // After the owner: a change of owner may clear the set-user and set-group bits.
        if ((SecurityInformation & DACL_SECURITY_INFORMATION) && chmod(path.c_str(), descriptor.mode) != 0)
            return FailWith(FileError(errno, path));
        return TRUE;
    });
}

STDAPI_(BOOL) SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes)
{
    return WithPath(lpFileName, [&](const std::string &path) -> BOOL {
        struct stat info;
        if (stat(path.c_str(), &info) != 0) return FailWith(FileError(errno, path));
        mode_t mode = info.st_mode & 07777;
        mode = (dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222) : (mode | S_IWUSR);
        if (mode != (info.st_mode & 07777) && chmod(path.c_str(), mode) != 0) return FailWith(FileError(errno, path));
        return TRUE;
    });
}
