// The location check on Windows: each object's security descriptor, read through a handle
// opened on it, judged by the rule of security_descriptor_rule_win32.h. The folders above
// are those of the handle's final path, so a junction or link is judged where it leads; a
// module file that is no reparse point lies in the folder its path names, and the final path
// of that folder's handle gives the folders above it.
#include "tools/zrpb/location_check_platform.h"
#include "tools/zrpb/security_descriptor_rule_win32.h"

#include "kit/handles.h"
#include "kit/text_conversion.h"

#include <sddl.h>

namespace zrpb {

namespace {

constexpr WCHAR LongPrefix[] = L"\\\\?\\";
constexpr WCHAR UncPrefix[] = L"\\\\?\\UNC\\";

std::string CallerSid()
{
    kit::KernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    (void)GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    if (!GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size)) return {};
    return SidText(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid);
}

// "DOMAIN\name" (or the name alone) of a SID text, or the text itself.
std::string AccountName(const std::string &sidText)
{
    kit::LocalMemory<void> sid;
    if (!ConvertStringSidToSidA(sidText.c_str(), &sid)) return sidText;
    WCHAR name[256];
    WCHAR domain[256];
    DWORD nameLength = 256, domainLength = 256;
    SID_NAME_USE use;
    if (!LookupAccountSidW(nullptr, sid.Get(), name, &nameLength, domain, &domainLength, &use)) return sidText;
    const std::string account = kit::ToUtf8(name);
    return domainLength && domain[0] ? kit::ToUtf8(domain) + "\\" + account : account;
}

// A final path as a user writes it: "C:\...", "\\server\share\...".
std::string Shown(const kit::WString &path)
{
    if (path.compare(0, 8, UncPrefix) == 0) return "\\\\" + kit::ToUtf8(path.substr(8));
    if (path.compare(0, 4, LongPrefix) == 0) return kit::ToUtf8(path.substr(4));
    return kit::ToUtf8(path);
}

// The folder above a final path, or empty at the volume's root ("\\?\C:\",
// "\\?\UNC\server\share").
kit::WString FolderAbove(const kit::WString &path)
{
    const size_t root = path.compare(0, 8, UncPrefix) == 0 ? path.find(L'\\', path.find(L'\\', 8) + 1)
                        : path.compare(0, 4, LongPrefix) == 0 ? path.find(L'\\', 4)
                                                               : path.find(L'\\');
    kit::WString trimmed = path;
    while (!trimmed.empty() && trimmed.back() == L'\\') trimmed.pop_back();
    const size_t slash = trimmed.rfind(L'\\');
    if (root == kit::WString::npos || slash == kit::WString::npos || slash < root) return {};
    return trimmed.substr(0, slash == root ? slash + 1 : slash);
}

// The folder of a path by its text ("C:\\a" of "C:\\a\\m.dll"), or empty.
kit::WString TextualFolder(const kit::WString &path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == kit::WString::npos || slash == 0 ? kit::WString() : path.substr(0, slash);
}

class WindowsLocationCheck final : public ObjectLocationCheck {
public:
    std::optional<UntrustedLocation> Check(const kit::WString &path, LocationRole role) override
    {
        // A module file that is no link lies in the folder its path names, whose way up is
        // judged once for all its modules; only a link needs its own final path. This halves
        // what a module costs (Wine's calls each go to its server).
        if (role == LocationRole::ModuleFile) {
            const DWORD attributes = GetFileAttributesW(path.c_str());
            const kit::WString folder = TextualFolder(path);
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !folder.empty()) {
                if (std::optional<UntrustedLocation> found = Judge(path, role, nullptr)) return found;
                const auto known = m_byText.find(folder);
                if (known != m_byText.end()) return known->second;
                return m_byText.emplace(folder, Check(folder, LocationRole::FolderAbove)).first->second;
            }
        }
        kit::WString final;
        if (std::optional<UntrustedLocation> found = Judge(path, role, &final)) return found;
        for (kit::WString folder = FolderAbove(final); !folder.empty(); folder = FolderAbove(folder)) {
            const auto known = m_folders.find(folder);
            if (known != m_folders.end()) {
                if (known->second) return known->second;
                continue;
            }
            std::optional<UntrustedLocation> found = Judge(folder, LocationRole::FolderAbove, nullptr);
            m_folders.emplace(folder, found);
            if (found) return found;
        }
        return std::nullopt;
    }

private:
    // The object at path in its role; final, when asked for, receives the path its handle
    // ends at (left empty when it is not there).
    std::optional<UntrustedLocation> Judge(const kit::WString &path, LocationRole role, kit::WString *final)
    {
        const kit::ScopedHandle<kit::FileHandleTraits> object(
            CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!object.IsValid()) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
            return UntrustedLocation{kit::ToUtf8(path), "someone (its rights cannot be read: error " + std::to_string(error) + ")"};
        }
        kit::WString shown = path;
        if (final) {
            WCHAR buffer[MAX_PATH * 4];
            const DWORD length = GetFinalPathNameByHandleW(object.Get(), buffer, static_cast<DWORD>(std::size(buffer)),
                                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            *final = length > 0 && length < std::size(buffer) ? kit::WString(buffer, length) : path;
            shown = *final;
        }
        // One call for the descriptor, into a buffer kept for the next object.
        DWORD needed = 0;
        BOOL read = GetKernelObjectSecurity(object.Get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                            m_descriptor.data(), static_cast<DWORD>(m_descriptor.size()), &needed);
        if (!read && GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed > m_descriptor.size()) {
            m_descriptor.resize(needed);
            read = GetKernelObjectSecurity(object.Get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                           m_descriptor.data(), needed, &needed);
        }
        if (!read)
            return UntrustedLocation{Shown(shown), "someone (its rights cannot be read: error " + std::to_string(GetLastError()) + ")"};
        if (std::optional<std::string> who = WhoElseCanChange(m_descriptor.data(), role, m_trusted))
            return UntrustedLocation{Shown(shown), AccountName(*who)};
        return std::nullopt;
    }

    const TrustedSids m_trusted{CallerSid()};
    std::vector<BYTE> m_descriptor = std::vector<BYTE>(4096);
    std::map<kit::WString, std::optional<UntrustedLocation>> m_folders; // by final path
    std::map<kit::WString, std::optional<UntrustedLocation>> m_byText;  // a module folder's way up
};

} // namespace

std::unique_ptr<ObjectLocationCheck> MakeObjectLocationCheck() { return std::make_unique<WindowsLocationCheck>(); }

} // namespace zrpb
