#include <windows.h>

#include "in_child.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class FileLock : public testing::Test {
protected:
    HANDLE Open(DWORD disposition = OPEN_ALWAYS)
    {
        return CreateFileW(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    static BOOL TryLock(HANDLE file)
    {
        OVERLAPPED overlapped{};
        return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped);
    }
    static BOOL Unlock(HANDLE file)
    {
        OVERLAPPED overlapped{};
        return UnlockFileEx(file, 0, 1, 0, &overlapped);
    }

    ScratchFolder m_folder;
    std::u16string m_path = Wide(m_folder / "catalogue.lock");
};

TEST_F(FileLock, TwoHandlesInOneProcessExcludeEachOther)
{
    HANDLE first = Open(), second = Open();
    ASSERT_NE(INVALID_HANDLE_VALUE, first);
    ASSERT_NE(INVALID_HANDLE_VALUE, second);
    ASSERT_TRUE(TryLock(first));
    SetLastError(0);
    EXPECT_FALSE(TryLock(second));
    EXPECT_EQ(static_cast<DWORD>(ERROR_LOCK_VIOLATION), GetLastError());
    ASSERT_TRUE(Unlock(first));
    EXPECT_TRUE(TryLock(second));
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
}

TEST_F(FileLock, ClosingAnotherDescriptorKeepsTheLock)
{
    HANDLE holder = Open();
    ASSERT_TRUE(TryLock(holder));
    // A record lock (fcntl) would be dropped by this close; the handle's lock must not be.
    int other = open(std::string((m_folder / "catalogue.lock").string()).c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    close(other);
    HANDLE other2 = Open();
    CloseHandle(other2);
    HANDLE contender = Open();
    EXPECT_FALSE(TryLock(contender));
    CloseHandle(contender);
    CloseHandle(holder);
}

TEST_F(FileLock, ExcludesAnotherProcessUntilReleased)
{
    HANDLE holder = Open();
    ASSERT_TRUE(TryLock(holder));
    auto contend = [this] {
        HANDLE mine = Open();
        if (mine == INVALID_HANDLE_VALUE) return 2;
        int result = TryLock(mine) ? 0 : GetLastError() == ERROR_LOCK_VIOLATION ? 1 : 3;
        CloseHandle(mine);
        return result;
    };
    EXPECT_EQ(1, InChild(contend)) << "held by the parent";
    ASSERT_TRUE(Unlock(holder));
    EXPECT_EQ(0, InChild(contend)) << "released by the parent";
    CloseHandle(holder);
}

TEST_F(FileLock, ClosingTheHandleReleases)
{
    HANDLE holder = Open();
    ASSERT_TRUE(TryLock(holder));
    ASSERT_TRUE(CloseHandle(holder));
    HANDLE next = Open();
    EXPECT_TRUE(TryLock(next));
    CloseHandle(next);
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(holder)) << "closed twice";
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

TEST_F(FileLock, DispositionsAndData)
{
    SetLastError(0);
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(OPEN_EXISTING));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    HANDLE created = Open(CREATE_NEW);
    ASSERT_NE(INVALID_HANDLE_VALUE, created);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(created, "1234", 4, &written, nullptr));
    EXPECT_EQ(4u, written);
    DWORD high = 1;
    EXPECT_EQ(4u, GetFileSize(created, &high));
    EXPECT_EQ(0u, high);
    EXPECT_EQ(0u, SetFilePointer(created, 0, nullptr, FILE_BEGIN));
    char data[8] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(created, data, sizeof data, &read, nullptr));
    EXPECT_EQ(std::string("1234"), std::string(data, read));
    CloseHandle(created);

    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(CREATE_NEW));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), GetLastError());
    HANDLE again = Open(OPEN_ALWAYS);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError()) << "an existing file is reported";
    EXPECT_EQ(4u, GetFileSize(again, nullptr));
    CloseHandle(again);
    HANDLE truncated = Open(CREATE_ALWAYS);
    EXPECT_EQ(0u, GetFileSize(truncated, nullptr));
    CloseHandle(truncated);

    SetLastError(0);
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileW(Wide(m_folder / "missing/x").c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
}

} // namespace
