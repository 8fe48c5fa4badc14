// A file's security descriptor (this platform's form: user, group, mode), attributes, and
// symbolic links, which Windows shows as reparse points.
#include <windows.h>

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

mode_t ModeOf(const std::filesystem::path &path)
{
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(FileSecurity, ADescriptorReadFromOneFileGivesAnotherItsRights)
{
    ScratchFolder folder;
    folder.WriteFile("from");
    folder.WriteFile("to");
    ASSERT_EQ(0, chmod((folder / "from").c_str(), 0640));
    const std::u16string from = Wide(folder / "from");
    const std::u16string to = Wide(folder / "to");
    const SECURITY_INFORMATION all = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

    DWORD needed = 0;
    EXPECT_FALSE(GetFileSecurityW(from.c_str(), all, nullptr, 0, &needed));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    ASSERT_GT(needed, 0u);
    std::vector<BYTE> descriptor(needed);
    ASSERT_TRUE(GetFileSecurityW(from.c_str(), all, descriptor.data(), needed, &needed));
    ASSERT_TRUE(SetFileSecurityW(to.c_str(), DACL_SECURITY_INFORMATION, descriptor.data()));
    EXPECT_EQ(0640u, ModeOf(folder / "to"));

    // Only the parts that were read can be set.
    ASSERT_TRUE(GetFileSecurityW(from.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed, &needed));
    EXPECT_FALSE(SetFileSecurityW(to.c_str(), all, descriptor.data()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR), GetLastError());
    EXPECT_FALSE(GetFileSecurityW(Wide(folder / "missing").c_str(), all, descriptor.data(), needed, &needed));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());

    // Read-only takes the write rights away; without it the owner's come back.
    ASSERT_TRUE(SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(0440u, ModeOf(folder / "to"));
    EXPECT_TRUE(GetFileAttributesW(to.c_str()) & FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(0640u, ModeOf(folder / "to"));
}

TEST(FileSecurity, LinksAreReparsePointsAndAHandleKnowsItsFinalPath)
{
    ScratchFolder folder;
    folder.WriteFile("real");
    std::filesystem::create_symlink("real", folder / "link");
    std::filesystem::create_symlink(folder / "missing", folder / "dangling");

    const DWORD plain = GetFileAttributesW(Wide(folder / "real").c_str());
    EXPECT_FALSE(plain & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(plain | FILE_ATTRIBUTE_REPARSE_POINT, GetFileAttributesW(Wide(folder / "link").c_str()));
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT),
              GetFileAttributesW(Wide(folder / "dangling").c_str()));

    HANDLE file = CreateFileW(Wide(folder / "link").c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    const std::u16string expected = Wide(std::filesystem::canonical(folder / "real"));
    WCHAR small[4];
    EXPECT_EQ(expected.size() + 1, GetFinalPathNameByHandleW(file, small, 4, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS));
    std::vector<WCHAR> buffer(expected.size() + 1);
    EXPECT_EQ(expected.size(), GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS));
    EXPECT_EQ(expected, std::u16string(buffer.data()));
    CloseHandle(file);
}

} // namespace
