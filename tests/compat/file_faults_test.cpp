// File operations that meet the system's limits: a full disk, a file-size limit, and a move
// that must reach the disk.
#include <windows.h>

#include "in_child.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

// The last error of a WriteFile of size bytes to a new file at path, or 0 when it succeeded.
DWORD WriteError(const std::u16string &path, DWORD size)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    const std::string bytes(size, 'x');
    DWORD written = 0;
    const DWORD error = WriteFile(file, bytes.data(), size, &written, nullptr) ? 0 : GetLastError();
    CloseHandle(file);
    return error;
}

TEST(FileFaults, AFullDiskAndAFileSizeLimitHaveTheirOwnCodes)
{
    EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), WriteError(u"/dev/full", 16));

    ScratchFolder folder;
    const std::u16string path = Wide(folder / "big.bin");
    // The limit's signal ignored, as a host that wants to hear of the failure does.
    const int status = InChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
        return WriteError(path, 256) == static_cast<DWORD>(ERROR_FILE_TOO_LARGE) ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

// With MOVEFILE_WRITE_THROUGH the folder that received the name is flushed too. A folder that
// cannot be opened for that (no read right) shows that it is: the move is done, and the
// caller hears that it may not be on the disk.
TEST(FileFaults, WriteThroughFlushesTheFolderOfTheNewName)
{
    ScratchFolder folder;
    folder.MakeFolder("sealed");
    folder.WriteFile("sealed/a", "1");
    const std::u16string from = Wide(folder / "sealed" / "a");
    const std::u16string to = Wide(folder / "sealed" / "b");
    EXPECT_TRUE(MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));

    const std::string sealed = (folder / "sealed").string();
    ASSERT_EQ(0, chmod(folder.Path().c_str(), 0755));
    ASSERT_EQ(0, chown(sealed.c_str(), geteuid() == 0 ? kNobody : geteuid(), static_cast<gid_t>(-1)));
    ASSERT_EQ(0, chmod(sealed.c_str(), 0300));
    const int status = InChild([&] {
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) return 100;
        if (access(sealed.c_str(), R_OK) == 0) return 101; // this user reads any folder
        if (!MoveFileExW(to.c_str(), from.c_str(), MOVEFILE_REPLACE_EXISTING)) return 1;
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 2;
        if (GetLastError() != static_cast<DWORD>(ERROR_ACCESS_DENIED)) return 3;
        return GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES ? 0 : 4;
    });
    chmod(sealed.c_str(), 0700);
    if (status == 101) GTEST_SKIP() << "this user reads folders without read rights";
    EXPECT_EQ(status, 0);
}

} // namespace
