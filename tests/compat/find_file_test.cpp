#include "kit/platform.h"

#include "scratch_folder.h"

#include "platform_under_test.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// Every entry a search reports, by name, with its attributes.
std::map<kit::WString, DWORD> Search(const kit::WString &pattern, DWORD *error = nullptr)
{
    std::map<kit::WString, DWORD> found;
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

std::set<kit::WString> Names(const std::map<kit::WString, DWORD> &entries)
{
    std::set<kit::WString> names;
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
    kit::WString In(const WCHAR *pattern) const { return Wide(m_folder.Path()) + OLESTR("/") + pattern; }

    ScratchFolder m_folder;
};

TEST_F(FindFile, StarListsEverythingWithTheSpecialEntries)
{
    auto entries = Search(In(OLESTR("*")));
    EXPECT_EQ((std::set<kit::WString>{OLESTR("."), OLESTR(".."), OLESTR("one.dll"), OLESTR("Two.DLL"), OLESTR("notes.txt"), OLESTR("README"), OLESTR("old.dll.bak"),
                                         OLESTR("sub.dll"), OLESTR("plain")}),
              Names(entries));
    EXPECT_EQ(Names(entries), Names(Search(In(OLESTR("*.*"))))) << "star dot star matches names without a dot too";
}

TEST_F(FindFile, ExtensionPatternFindsFilesAndFolders)
{
    auto entries = Search(In(OLESTR("*.dll")));
    EXPECT_EQ((std::set<kit::WString>{OLESTR("one.dll"), OLESTR("Two.DLL"), OLESTR("sub.dll")}), Names(entries));
    EXPECT_TRUE(entries[OLESTR("sub.dll")] & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(entries[OLESTR("one.dll")] & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FindFile, ReportsSizeAndTimes)
{
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(In(OLESTR("one.dll")).c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    EXPECT_EQ(kit::WString(OLESTR("one.dll")), data.cFileName);
    EXPECT_EQ(5u, data.nFileSizeLow);
    EXPECT_EQ(0u, data.nFileSizeHigh);
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE), data.dwFileAttributes) << "as for every file a program writes";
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
    EXPECT_EQ((std::set<kit::WString>{OLESTR("notes.txt")}), Names(Search(Wide(m_folder.Path()) + OLESTR("\\*.txt"))));
}

TEST_F(FindFile, FailuresTellNoMatchFromNoFolder)
{
    DWORD error = 0;
    EXPECT_TRUE(Search(In(OLESTR("*.exe")), &error).empty());
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), error);
    EXPECT_TRUE(Search(In(OLESTR("missing/*")), &error).empty());
    if (!UnderWine()) { EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), error); } // Wine: ERROR_INVALID_NAME
    EXPECT_TRUE(Search(In(OLESTR("notes.txt/*")), &error).empty()) << "a file is no folder";
    if (!UnderWine()) { EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), error); } // Wine: ERROR_INVALID_NAME
    EXPECT_TRUE(Search(In(OLESTR("")), &error).empty());
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), error);
}

TEST_F(FindFile, ClosedOrForeignHandlesAreRefused)
{
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(In(OLESTR("*")).c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    ASSERT_TRUE(FindClose(search));
    SetLastError(0);
    EXPECT_FALSE(FindNextFileW(search, &data));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    if (!UnderWine()) { EXPECT_FALSE(FindClose(search)); } // Wine closes a closed search again
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));

    HANDLE file = CreateFileW(In(OLESTR("notes.txt")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    EXPECT_FALSE(FindClose(file)) << "a file handle is no search";
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(FindFile, FileSystemOperations)
{
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), GetFileAttributesW(In(OLESTR("plain")).c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(In(OLESTR("missing")).c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(In(OLESTR("missing/x")).c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());

    EXPECT_TRUE(CreateDirectoryW(In(OLESTR("made")).c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryW(In(OLESTR("made")).c_str(), nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    EXPECT_FALSE(DeleteFileW(In(OLESTR("made")).c_str())) << "no folder goes through DeleteFileW";
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_TRUE(RemoveDirectoryW(In(OLESTR("made")).c_str()));
    EXPECT_FALSE(RemoveDirectoryW(In(OLESTR("sub.dll/..")).c_str()));

    EXPECT_FALSE(MoveFileExW(In(OLESTR("notes.txt")).c_str(), In(OLESTR("README")).c_str(), 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    EXPECT_TRUE(MoveFileExW(In(OLESTR("notes.txt")).c_str(), In(OLESTR("README")).c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(In(OLESTR("notes.txt")).c_str()));
    EXPECT_TRUE(CopyFileW(In(OLESTR("one.dll")).c_str(), In(OLESTR("copy.dll")).c_str(), TRUE));
    EXPECT_FALSE(CopyFileW(In(OLESTR("one.dll")).c_str(), In(OLESTR("copy.dll")).c_str(), TRUE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), GetLastError());
    EXPECT_TRUE(DeleteFileW(In(OLESTR("copy.dll")).c_str()));
    EXPECT_FALSE(DeleteFileW(In(OLESTR("copy.dll")).c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

} // namespace

namespace {

// One file's facts without a search tell what the search tells of it.
TEST_F(FindFile, GetFileAttributesExReportsWhatTheSearchReports)
{
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(In(OLESTR("one.dll")).c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(In(OLESTR("one.dll")).c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, found.dwFileAttributes);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, found.ftLastWriteTime.dwLowDateTime);
    EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, found.ftLastWriteTime.dwHighDateTime);

    ASSERT_TRUE(GetFileAttributesExW(In(OLESTR("plain")).c_str(), GetFileExInfoStandard, &data));
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(GetFileAttributesExW(In(OLESTR("missing.dll")).c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

} // namespace
