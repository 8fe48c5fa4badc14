// The catalogue file's security descriptor and attributes on Windows: an explicit ACL that an
// administrator set, and the attributes a user set, survive a rewrite.
#include "kit/handles.h"
#include "store/registry_store.h"

#include "store_test_support.h"

#include <sddl.h>

namespace {

using namespace storetest;

// The DACL of path in the SDDL form, "" when it cannot be read.
std::wstring DaclOf(const kit::WString &path)
{
    DWORD needed = 0;
    GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    std::vector<BYTE> descriptor(needed);
    if (needed == 0 || !GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed, &needed))
        return L"";
    kit::LocalMemory<WCHAR> text;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr))
        return L"";
    return std::wstring(text.Get());
}

bool SetDacl(const kit::WString &path, const wchar_t *sddl)
{
    kit::LocalMemory<void> descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) return false;
    return SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.Get()) != FALSE;
}

// The SID of the user this process runs as, in the SDDL form.
std::wstring UserSid()
{
    kit::KernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"";
    BYTE buffer[256];
    DWORD size = 0;
    std::wstring result;
    if (GetTokenInformation(token.Get(), TokenUser, buffer, sizeof buffer, &size)) {
        kit::LocalMemory<WCHAR> text;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid, &text)) result = text.Get();
    }
    return result;
}

using FileRights = StoreTest;

TEST_F(FileRights, ARewriteKeepsAnExplicitAclAndTheAttributes)
{
    WriteBytes(m_catalogue, "<XMLRegistry />");
    const kit::WString fresh = Wide(m_folder / "fresh.cfg");
    WriteBytes(m_folder / "fresh.cfg", "");
    // Protected, so that nothing is inherited from the folder: this user and the system may do
    // everything, nobody else anything; a new file in the folder lets everyone read.
    const std::wstring sid = UserSid();
    ASSERT_FALSE(sid.empty());
    const std::wstring explicitAcl = L"D:P(A;;FA;;;SY)(A;;FA;;;" + sid + L")";
    ASSERT_TRUE(SetDacl(m_path, explicitAcl.c_str()));
    const std::wstring before = DaclOf(m_path);
    // Wine keeps no descriptor of its own where it cannot store one; it then shows the DACL
    // the Unix mode stands for, which shows a change all the same.
    if (before.empty() || before == DaclOf(fresh))
        GTEST_SKIP() << "the file system shows the same DACL for every file: " << Narrow(before.c_str());
    ASSERT_TRUE(SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_HIDDEN));

    {
        CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
        CXmlRegistry key;
        ASSERT_EQ(root.OpenKey(OLESTR("New"), key), S_OK);
        ASSERT_EQ(root.Save(), S_OK);
    }
    EXPECT_NE(ReadBytes(m_catalogue).find("New"), std::string::npos);
    EXPECT_EQ(Narrow(DaclOf(m_path).c_str()), Narrow(before.c_str()));
    const DWORD attributes = GetFileAttributesW(m_path.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN)) << std::hex << attributes;
    SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

} // namespace
