// The location check's rule on Windows, as one function of a security descriptor and the
// object's role (location_check.h), so that it can be tried on descriptors written in SDDL:
//   - an owner outside the trusted set can change everything, since the owner can always
//     rewrite the DACL;
//   - a NULL DACL lets everyone do everything;
//   - otherwise each ACE that applies to the object itself (not inherit-only), its generic
//     rights mapped to the file rights, in order: a right that matters for the role, granted
//     to a SID outside the trusted set, counts unless an earlier deny ACE for that SID or for
//     Everyone took it away.
// The trusted set is LocalSystem, Administrators, TrustedInstaller and the caller.
#pragma once

#include "tools/zrpb/location_check.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace zrpb {

class TrustedSids {
public:
    // The administrators' SIDs and the caller's, given as a SID text.
    explicit TrustedSids(const std::string &caller);
    bool Contains(PSID sid) const;

private:
    std::vector<std::vector<BYTE>> m_sids;
};

// The SID text ("S-1-5-32-545") of someone outside trusted who can change the object in its
// role, or nothing when no one can. A descriptor that cannot be read counts as open to everyone.
std::optional<std::string> WhoElseCanChange(PSECURITY_DESCRIPTOR descriptor, LocationRole role, const TrustedSids &trusted);

// The text of a SID, "" when it cannot be made.
std::string SidText(PSID sid);

} // namespace zrpb
