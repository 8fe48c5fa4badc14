// Byte-range locks of LockFileEx as the writer lock's queue uses them: written against the
// Windows API only, so that the win32 build checks them against the real platform.
#include <windows.h>

#include "kit/handles.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

namespace {

using File = kit::ScopedHandle<kit::FileHandleTraits>;

class ByteRangeLock : public testing::Test {
protected:
    File Open()
    {
        return File(CreateFileW(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    static BOOL TryLock(const File &file, ULONGLONG offset)
    {
        OVERLAPPED region{};
        region.Offset = static_cast<DWORD>(offset);
        region.OffsetHigh = static_cast<DWORD>(offset >> 32);
        return LockFileEx(file.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &region);
    }
    static BOOL Unlock(const File &file, ULONGLONG offset)
    {
        OVERLAPPED region{};
        region.Offset = static_cast<DWORD>(offset);
        region.OffsetHigh = static_cast<DWORD>(offset >> 32);
        return UnlockFileEx(file.Get(), 0, 1, 0, &region);
    }

    ScratchFolder m_folder;
    kit::WString m_path = Wide(m_folder / "queue.lock");
};

TEST_F(ByteRangeLock, OnlyTheSameBytesExcludeEachOther)
{
    File first = Open(), second = Open();
    ASSERT_TRUE(first.IsValid() && second.IsValid());
    constexpr ULONGLONG kFar = (1ull << 32) + 7; // beyond 4 GiB and the end of the file
    for (ULONGLONG offset : {ULONGLONG{0}, ULONGLONG{1}, kFar}) {
        SCOPED_TRACE(offset);
        ASSERT_TRUE(TryLock(first, offset));
        SetLastError(0);
        EXPECT_FALSE(TryLock(second, offset));
        EXPECT_EQ(static_cast<DWORD>(ERROR_LOCK_VIOLATION), GetLastError());
        EXPECT_TRUE(TryLock(second, offset + 1)) << "the next byte is free";
        ASSERT_TRUE(Unlock(first, offset));
        EXPECT_TRUE(TryLock(second, offset));
        EXPECT_TRUE(Unlock(second, offset));
        EXPECT_TRUE(Unlock(second, offset + 1));
    }
}

TEST_F(ByteRangeLock, DataOutsideTheLockedBytesStaysReadable)
{
    File holder = Open(), reader = Open();
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(holder.Get(), "0123456789abcdef", 16, &done, nullptr));
    ASSERT_TRUE(TryLock(holder, 0));
    char data[8] = {};
    ASSERT_NE(INVALID_SET_FILE_POINTER, SetFilePointer(reader.Get(), 8, nullptr, FILE_BEGIN));
    ASSERT_TRUE(ReadFile(reader.Get(), data, sizeof data, &done, nullptr));
    EXPECT_EQ(std::string("89abcdef"), std::string(data, done));
    holder.Reset();
    EXPECT_TRUE(TryLock(reader, 0)) << "closing the handle released its lock";
}

} // namespace
