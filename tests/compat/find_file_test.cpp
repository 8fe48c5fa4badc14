#include <windows.h>

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// Every entry a search reports, by name, with its attributes.
std::map<std::u16string, DWORD> Search(const std::u16string &pattern, DWORD *error = nullptr)
{
    std::map<std::u16string, DWORD> found;
    WIN32_FIND_DATAW data;
    SetLastError(0);
    HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        if (error) *error = GetLastError();
        return found;
    }
    do {
        EXPECT_TRUE(found.emplace(data.cFileName, data.dwFileAttributes).second) << "reported twice";
    } while (FindNextFileW(search, &data));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_FILES), GetLastError());
    EXPECT_TRUE(FindClose(search));
    if (error) *error = 0;
    return found;
}

std::set<std::u16string> Names(const std::map<std::u16string, DWORD> &entries)
{
    std::set<std::u16string> names;
    for (const auto &entry : entries) names.insert(entry.first);
    return names;
}

class FindFile : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder.WriteFile("one.dll", "12345");
        m_folder.WriteFile("Two.DLL");
        m_folder.WriteFile("notes.txt");
        m_folder.WriteFile("README");
        m_folder.WriteFile("old.dll.bak");
        m_folder.MakeFolder("sub.dll");
        m_folder.MakeFolder("plain");
    }
    std::u16string In(const char16_t *pattern) const { return Wide(m_folder.Path()) + u"/" + pattern; }

    ScratchFolder m_folder;
};

TEST_F(FindFile, StarListsEverythingWithTheSpecialEntries)
{
    auto entries = Search(In(u"*"));
    EXPECT_EQ((std::set<std::u16string>{u".", u"..", u"one.dll", u"Two.DLL", u"notes.txt", u"README", u"old.dll.bak",
                                         u"sub.dll", u"plain"}),
              Names(entries));
    EXPECT_EQ(Names(entries), Names(Search(In(u"*.*")))) << "star dot star matches names without a dot too";
}

TEST_F(FindFile, ExtensionPatternFindsFilesAndFolders)
{
    auto entries = Search(In(u"*.dll"));
    EXPECT_EQ((std::set<std::u16string>{u"one.dll", u"Two.DLL", u"sub.dll"}), Names(entries));
    EXPECT_TRUE(entries[u"sub.dll"] & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(entries[u"one.dll"] & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FindFile, ReportsSizeAndTimes)
{
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(In(u"one.dll").c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    EXPECT_EQ(std::u16string(u"one.dll"), data.cFileName);
    EXPECT_EQ(5u, data.nFileSizeLow);
    EXPECT_EQ(0u, data.nFileSizeHigh);
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL), data.dwFileAttributes);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULONGLONG written = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    ULONGLONG current = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    EXPECT_LE(written, current);
    EXPECT_GT(written + 600ULL * 10000000ULL, current) << "written within the last ten minutes";
    FindClose(search);
}

TEST_F(FindFile, BackslashSeparatesTheFolderToo)
{
    EXPECT_EQ((std::set<std::u16string>{u"notes.txt"}), Names(Search(Wide(m_folder.Path()) + u"\\*.txt")));
}

TEST_F(FindFile, FailuresTellNoMatchFromNoFolder)
{
    DWORD error = 0;
    EXPECT_TRUE(Search(In(u"*.exe"), &error).empty());
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), error);
    EXPECT_TRUE(Search(In(u"missing/*"), &error).empty());
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), error);
    EXPECT_TRUE(Search(In(u"notes.txt/*"), &error).empty()) << "a file is no folder";
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), error);
    EXPECT_TRUE(Search(In(u""), &error).empty());
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), error);
}

TEST_F(FindFile, ClosedOrForeignHandlesAreRefused)
{
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(In(u"*").c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    ASSERT_TRUE(FindClose(search));
    SetLastError(0);
    EXPECT_FALSE(FindNextFileW(search, &data));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_FALSE(FindClose(search));
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));

    HANDLE file = CreateFileW(In(u"notes.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    EXPECT_FALSE(FindClose(file)) << "a file handle is no search";
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(FindFile, FileSystemOperations)
{
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), GetFileAttributesW(In(u"plain").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(In(u"missing").c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(In(u"missing/x").c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());

    EXPECT_TRUE(CreateDirectoryW(In(u"made").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryW(In(u"made").c_str(), nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    EXPECT_FALSE(DeleteFileW(In(u"made").c_str())) << "no folder goes through DeleteFileW";
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_TRUE(RemoveDirectoryW(In(u"made").c_str()));
    EXPECT_FALSE(RemoveDirectoryW(In(u"sub.dll/..").c_str()));

    EXPECT_FALSE(MoveFileExW(In(u"notes.txt").c_str(), In(u"README").c_str(), 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    EXPECT_TRUE(MoveFileExW(In(u"notes.txt").c_str(), In(u"README").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(In(u"notes.txt").c_str()));
    EXPECT_TRUE(CopyFileW(In(u"one.dll").c_str(), In(u"copy.dll").c_str(), TRUE));
    EXPECT_FALSE(CopyFileW(In(u"one.dll").c_str(), In(u"copy.dll").c_str(), TRUE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), GetLastError());
    EXPECT_TRUE(DeleteFileW(In(u"copy.dll").c_str()));
    EXPECT_FALSE(DeleteFileW(In(u"copy.dll").c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

} // namespace
