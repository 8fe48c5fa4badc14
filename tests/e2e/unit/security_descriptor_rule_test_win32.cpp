// The location check's rule on Windows, one security descriptor at a time: descriptors as
// Windows ships them, as installers and users leave them, and the corner cases of the rule
// (generic rights, deny ACEs, inherit-only ACEs, owners, a NULL DACL).
#include "tools/zrpb/security_descriptor_rule_win32.h"

#include "kit/handles.h"

#include <gtest/gtest.h>

#include <sddl.h>

namespace {

using zrpb::LocationRole;

constexpr LocationRole File = LocationRole::ModuleFile;
constexpr LocationRole Installed = LocationRole::InstalledFolder;
constexpr LocationRole Above = LocationRole::FolderAbove;

#define TI "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
#define CALLER "S-1-5-21-1-2-3-1001"
constexpr const char *Trusted = "";
constexpr const char *Users = "S-1-5-32-545";
constexpr const char *AuthenticatedUsers = "S-1-5-11";
constexpr const char *Everyone = "S-1-1-0";

struct Case {
    const char *what;
    const wchar_t *sddl;
    LocationRole role;
    const char *who; // the SID that can change the object, "" when no one else can
};

const Case Cases[] = {
    {"Program Files as Windows ships it, above",
     L"O:" TI "G:" TI "D:PAI(A;;FA;;;" TI ")(A;CIIO;GA;;;" TI ")(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)"
     L"(A;OICIIO;GA;;;BA)(A;;0x1200a9;;;BU)(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;S-1-15-2-1)"
     L"(A;OICIIO;GXGR;;;S-1-15-2-1)",
     Above, Trusted},
    {"a Program Files subfolder an installer made, installed",
     L"O:BAG:SYD:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIIOID;GA;;;CO)(A;OICIID;0x1200a9;;;BU)"
     L"(A;ID;FA;;;" TI ")(A;CIIOID;GA;;;" TI ")",
     Installed, Trusted},
    {"a module file under Program Files",
     L"O:BAG:SYD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)(A;ID;0x1200a9;;;S-1-15-2-1)", File, Trusted},
    {"the system drive's root, above: Authenticated Users may only create folders",
     L"O:" TI "G:" TI "D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;OICIIO;SDGXGWGR;;;AU)(A;;LC;;;AU)",
     Above, Trusted},
    {"the system drive's root as the installed folder",
     L"O:" TI "G:" TI "D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;OICIIO;SDGXGWGR;;;AU)(A;;LC;;;AU)",
     Installed, AuthenticatedUsers},
    {"a ProgramData subfolder, installed: Users may create files",
     L"O:BAG:SYD:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIIOID;GA;;;CO)(A;OICIID;0x1200a9;;;BU)"
     L"(A;CIID;DCLCRPCR;;;BU)",
     Installed, Users},
    {"a ProgramData subfolder, above",
     L"O:BAG:SYD:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIIOID;GA;;;CO)(A;OICIID;0x1200a9;;;BU)"
     L"(A;CIID;DCLCRPCR;;;BU)",
     Above, Trusted},
    {"Everyone may read", L"O:BAD:(A;;FA;;;BA)(A;;FR;;;WD)", File, Trusted},
    {"Authenticated Users may modify", L"O:BAD:(A;;FA;;;BA)(A;;0x1301bf;;;AU)", File, AuthenticatedUsers},
    {"owned by the Users group", L"O:BUD:(A;;FA;;;BA)", File, Users},
    {"owned by another user", L"O:S-1-5-21-1-2-3-1002D:(A;;FA;;;BA)", File, "S-1-5-21-1-2-3-1002"},
    {"owned by the caller, who has full control", L"O:" CALLER "D:(A;;FA;;;" CALLER ")", Installed, Trusted},
    {"a deny ACE before the allow ACE takes the writes away",
     L"O:BAD:(D;;0x50116;;;BU)(A;;0x1301bf;;;BU)", File, Trusted},
    {"a deny ACE for Everyone before the allow ACE", L"O:BAD:(D;;0x50116;;;WD)(A;;0x1301bf;;;BU)", File, Trusted},
    {"a deny ACE after the allow ACE is too late", L"O:BAD:(A;;0x1301bf;;;BU)(D;;0x50116;;;BU)", File, Users},
    {"a deny ACE for another SID", L"O:BAD:(D;;0x50116;;;AU)(A;;0x1301bf;;;BU)", File, Users},
    {"an inherit-only ACE does not apply to the folder", L"O:BAD:(A;;FA;;;BA)(A;OICIIO;GA;;;BU)", Installed, Trusted},
    {"generic all is every right", L"O:BAD:(A;;GA;;;BU)", File, Users},
    {"generic write writes the file", L"O:BAD:(A;;GW;;;BU)", File, Users},
    {"generic read and execute", L"O:BAD:(A;;GRGX;;;WD)", Installed, Trusted},
    {"Everyone may delete the entries of a folder above (Wine's /tmp)", L"O:BAD:(A;;FA;;;BA)(A;;0x40;;;WD)", Above,
     Everyone},
    {"Users may rename the folder that leads down", L"O:BAD:(A;;FA;;;BA)(A;;SD;;;BU)", Above, Users},
    {"Users may change the rights of a folder above", L"O:BAD:(A;;FA;;;BA)(A;;WD;;;BU)", Above, Users},
    {"Users may only add files to a folder above", L"O:BAD:(A;;FA;;;BA)(A;;0x6;;;BU)", Above, Trusted},
    {"Users may add files to the installed folder", L"O:BAD:(A;;FA;;;BA)(A;;0x2;;;BU)", Installed, Users},
    {"an allow ACE for CREATOR OWNER on the object itself matches no one", L"O:BAD:(A;;FA;;;CO)", File, Trusted},
};

TEST(SecurityDescriptorRule, EachDescriptorIsJudgedForItsRole)
{
    const zrpb::TrustedSids trusted(CALLER);
    for (const Case &c : Cases) {
        kit::LocalMemory<void> descriptor;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1, &descriptor, nullptr))
            << c.what << ": error " << GetLastError();
        const std::optional<std::string> who = zrpb::WhoElseCanChange(descriptor.Get(), c.role, trusted);
        EXPECT_EQ(who.value_or(""), c.who) << c.what;
    }
}

// A NULL DACL is made by hand: Wine reads "D:NO_ACCESS_CONTROL" as an empty DACL, which lets
// no one in, where Windows makes it a NULL one.
TEST(SecurityDescriptorRule, ANullDaclOrNoDescriptorLetsEveryoneChangeIt)
{
    const zrpb::TrustedSids trusted(CALLER);
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    kit::LocalMemory<void> administrators;
    ASSERT_TRUE(ConvertStringSidToSidA("S-1-5-32-544", &administrators));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, administrators.Get(), FALSE));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
    for (const LocationRole role : {File, Installed, Above})
        EXPECT_EQ(zrpb::WhoElseCanChange(&descriptor, role, trusted).value_or(""), Everyone);
    EXPECT_EQ(zrpb::WhoElseCanChange(nullptr, File, trusted).value_or(""), Everyone);
    // An empty DACL lets no one in.
    ACL empty;
    ASSERT_TRUE(InitializeAcl(&empty, sizeof empty, ACL_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, &empty, FALSE));
    EXPECT_EQ(zrpb::WhoElseCanChange(&descriptor, Installed, trusted).value_or(""), "");
}

} // namespace
