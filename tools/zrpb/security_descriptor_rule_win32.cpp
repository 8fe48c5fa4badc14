#include "tools/zrpb/security_descriptor_rule_win32.h"

#include "kit/handles.h"

#include <sddl.h>

#include <map>

namespace zrpb {

namespace {

// The rights by which someone could change what is loaded, per role.
DWORD RightsThatMatter(LocationRole role)
{
    constexpr DWORD ownership = WRITE_DAC | WRITE_OWNER;
    switch (role) {
    case LocationRole::ModuleFile:
        return FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | ownership;
    case LocationRole::InstalledFolder:
        return FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE | ownership;
    case LocationRole::FolderAbove:
        // Not FILE_ADD_FILE nor FILE_ADD_SUBDIRECTORY: the root of a system drive lets
        // Authenticated Users create folders, and what is under Program Files stays safe.
        return FILE_DELETE_CHILD | DELETE | ownership;
    }
    return 0;
}

constexpr const char *EveryoneSid = "S-1-1-0";
// An ACE for CREATOR OWNER or CREATOR GROUP that applies to the object itself matches no one;
// OWNER RIGHTS is the owner, who is trusted by the time the ACEs are read.
constexpr const char *NoOneElseSids[] = {"S-1-3-0", "S-1-3-1", "S-1-3-4"};

std::vector<BYTE> SidBytes(const char *text)
{
    kit::LocalMemory<void> sid;
    if (!ConvertStringSidToSidA(text, &sid)) return {};
    const BYTE *bytes = static_cast<const BYTE *>(sid.Get());
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid.Get()));
}

bool IsAmong(PSID sid, const std::vector<std::vector<BYTE>> &sids)
{
    for (const std::vector<BYTE> &known : sids)
        if (!known.empty() && EqualSid(sid, const_cast<BYTE *>(known.data()))) return true;
    return false;
}

DWORD MappedRights(DWORD mask)
{
    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    MapGenericMask(&mask, &mapping);
    return mask;
}

} // namespace

TrustedSids::TrustedSids(const std::string &caller)
{
    // LocalSystem, Administrators, TrustedInstaller.
    for (const char *text : {"S-1-5-18", "S-1-5-32-544",
                             "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"})
        m_sids.push_back(SidBytes(text));
    if (!caller.empty()) m_sids.push_back(SidBytes(caller.c_str()));
}

bool TrustedSids::Contains(PSID sid) const { return IsAmong(sid, m_sids); }

std::string SidText(PSID sid)
{
    kit::LocalMemory<char> text;
    if (!sid || !ConvertSidToStringSidA(sid, &text)) return {};
    return text.Get();
}

std::optional<std::string> WhoElseCanChange(PSECURITY_DESCRIPTOR descriptor, LocationRole role, const TrustedSids &trusted)
{
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!descriptor || !GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
        !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted))
        return std::string(EveryoneSid);
    if (!owner || !trusted.Contains(owner)) return owner ? SidText(owner) : std::string(EveryoneSid);
    if (!present || !dacl) return std::string(EveryoneSid);

    const std::vector<std::vector<BYTE>> noOneElse = {SidBytes(NoOneElseSids[0]), SidBytes(NoOneElseSids[1]),
                                                      SidBytes(NoOneElseSids[2])};
    const std::vector<std::vector<BYTE>> everyone = {SidBytes(EveryoneSid)};
    const DWORD matter = RightsThatMatter(role);
    DWORD deniedToEveryone = 0;
    std::map<std::string, DWORD> denied; // by SID text
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        ACE_HEADER *header = nullptr;
        if (!GetAce(dacl, index, reinterpret_cast<LPVOID *>(&header))) return std::string(EveryoneSid);
        if (header->AceFlags & INHERIT_ONLY_ACE) continue;
        // The allowed and denied ACEs (and their callback forms) share this layout.
        const bool allows = header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_ALLOWED_CALLBACK_ACE_TYPE;
        const bool denies = header->AceType == ACCESS_DENIED_ACE_TYPE || header->AceType == ACCESS_DENIED_CALLBACK_ACE_TYPE;
        if (!allows && !denies) continue;
        ACCESS_ALLOWED_ACE *ace = reinterpret_cast<ACCESS_ALLOWED_ACE *>(header);
        PSID sid = &ace->SidStart;
        const DWORD rights = MappedRights(ace->Mask);
        const std::string text = SidText(sid);
        if (denies) {
            if (IsAmong(sid, everyone)) deniedToEveryone |= rights;
            denied[text] |= rights;
            continue;
        }
        if (trusted.Contains(sid) || IsAmong(sid, noOneElse)) continue;
        const DWORD granted = rights & ~deniedToEveryone & ~denied[text];
        if (granted & matter) return text.empty() ? std::string(EveryoneSid) : text;
    }
    return std::nullopt;
}

} // namespace zrpb
