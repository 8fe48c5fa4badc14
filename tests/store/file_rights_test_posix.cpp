// The catalogue file and the file system's rights on posix: a file another user may not read,
// and the mode, owner and group that a rewrite keeps.
#include "store/catalogue_file.h"
#include "store/registry_store.h"
#include "kit/error_info.h"

#include "store_test_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace {

using namespace storetest;

constexpr uid_t kNobody = 65534;

// Runs check in a child process as a user without the rights of this one: nobody when the
// tests run as root (as CI does), else this user, for whom the caller then removes the rights
// from the file itself. The child's exit status is check's result.
int InAnotherProcessWithoutRights(const std::function<int()> &check)
{
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(100);
        _exit(check());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

class FileRights : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The scratch folder must let the other user reach the file.
        std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                                   std::filesystem::perms::others_exec);
    }

    // The file as another user's 0600 catalogue looks to this process's child.
    void MakeUnreadable()
    {
        ASSERT_EQ(chmod(m_catalogue.c_str(), geteuid() == 0 ? 0600 : 0), 0);
        if (geteuid() != 0 && access(m_catalogue.c_str(), R_OK) == 0)
            GTEST_SKIP() << "this user reads files without read rights, so no file is unreadable to it";
    }
};

TEST_F(FileRights, AFileThatCannotBeReadIsAFailureNotAnEmptyCatalogue)
{
    WriteBytes(m_catalogue, "<XMLRegistry><Keys><Key Id=\"Old\" /></Keys></XMLRegistry>");
    MakeUnreadable();
    const int result = InAnotherProcessWithoutRights([&] {
        const CatalogueBytes read = ReadCatalogueFile(m_path);
        if (read.status != HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) || read.bytes) return 1;
        CXmlRegistry root = OpenRegistry(m_path, true);
        if (root.GetDocument()->LoadStatus() != HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)) return 2;
        std::vector<kit::WString> names;
        root.EnumKeyNames(names);
        return names.empty() ? 0 : 3;
    });
    EXPECT_EQ(result, 0);
    // A file that is not there is still an empty catalogue for the same user.
    EXPECT_EQ(InAnotherProcessWithoutRights([&] {
                  return ReadCatalogueFile(Wide(m_folder / "absent.cfg")).status == S_FALSE ? 0 : 1;
              }),
              0);
}

struct Rights {
    mode_t mode;
    uid_t owner;
    gid_t group;
    bool operator==(const Rights &other) const
    {
        return mode == other.mode && owner == other.owner && group == other.group;
    }
};

Rights RightsOf(const std::filesystem::path &path)
{
    struct stat info {};
    stat(path.c_str(), &info);
    return {static_cast<mode_t>(info.st_mode & 07777), info.st_uid, info.st_gid};
}

std::ostream &operator<<(std::ostream &stream, const Rights &rights)
{
    return stream << std::oct << rights.mode << std::dec << " " << rights.owner << ":" << rights.group;
}

HRESULT Commit(const kit::WString &path, const WCHAR *name)
{
    CXmlRegistry root = OpenRegistry(path, false, KEY_ALL_ACCESS);
    CXmlRegistry key;
    root.OpenKey(name, key);
    return root.Save();
}

// A writer with a narrow umask, rewriting a file of another user and group: the new file has
// the old one's mode, and its owner and group where this writer may give them.
TEST_F(FileRights, ARewriteKeepsTheModeAndTheOwnerAndGroupItMayGive)
{
    WriteBytes(m_catalogue, "<XMLRegistry />");
    const bool root = geteuid() == 0;
    ASSERT_EQ(chmod(m_catalogue.c_str(), 0640), 0);
    if (root) {
        ASSERT_EQ(chown(m_catalogue.c_str(), kNobody, kNobody), 0);
    }
    const Rights before = RightsOf(m_catalogue);
    const mode_t umaskBefore = umask(077);
    const HRESULT hr = Commit(m_path, OLESTR("New"));
    umask(umaskBefore);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(RightsOf(m_catalogue), before);
    EXPECT_NE(ReadBytes(m_catalogue).find("New"), std::string::npos);
    if (!root) return;

    // A writer that may not give the owner or the group still keeps the mode.
    std::filesystem::permissions(m_folder, std::filesystem::perms::all);
    ASSERT_EQ(chown(m_catalogue.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(m_catalogue.c_str(), 0666), 0);
    // The lock file is this process's; the other user needs to open it too.
    ASSERT_EQ(chmod((m_folder / "ZRPluginBase.cfg.lock").c_str(), 0666), 0);
    ReleaseRegistryCache();
    const int result = InAnotherProcessWithoutRights([&] {
        if (FAILED(Commit(m_path, OLESTR("ByNobody")))) return 1;
        const Rights after = RightsOf(m_catalogue);
        return after == Rights{0666, kNobody, kNobody} ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
    EXPECT_NE(ReadBytes(m_catalogue).find("ByNobody"), std::string::npos);
}

// The group of a catalogue that its group may write and others may not, rewritten by a writer
// outside that group: the commit is refused, naming the file, instead of handing the catalogue
// to the writer's group and shutting the group's members out. A folder that gives new files its
// group (set-group-ID) keeps it for every writer.
TEST_F(FileRights, AGroupThatCannotBeKeptRefusesTheCommitUnlessTheFolderGivesIt)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs a second user and a group it is not in";
    constexpr gid_t kStaff = 50;
    WriteBytes(m_catalogue, "<XMLRegistry />");
    std::filesystem::permissions(m_folder, std::filesystem::perms::all);
    ASSERT_EQ(chown(m_catalogue.c_str(), kNobody, kStaff), 0);
    ASSERT_EQ(chmod(m_catalogue.c_str(), 0660), 0);
    WriteBytes(m_folder / "ZRPluginBase.cfg.lock", "");
    ASSERT_EQ(chmod((m_folder / "ZRPluginBase.cfg.lock").c_str(), 0666), 0);
    const std::string before = ReadBytes(m_catalogue);
    ReleaseRegistryCache();
    const int refused = InAnotherProcessWithoutRights([&] {
        const HRESULT hr = Commit(m_path, OLESTR("ByNobody"));
        if (hr != HRESULT_FROM_WIN32(ERROR_INVALID_PRIMARY_GROUP)) return 1;
        return Narrow(kit::ErrorDetailOf(hr)).find("cannot keep the group") == std::string::npos ? 2 : 0;
    });
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(ReadBytes(m_catalogue), before);
    EXPECT_EQ(RightsOf(m_catalogue), (Rights{0660, kNobody, kStaff}));
    for (const std::string &entry : FolderEntries(m_folder))
        EXPECT_EQ(entry.find(".tmp"), std::string::npos) << "a refused replace leaves no temporary file: " << entry;

    // The cure the README gives: the folder hands its group to every new file.
    ASSERT_EQ(chown(m_folder.c_str(), 0, kStaff), 0);
    ASSERT_EQ(chmod(m_folder.c_str(), 02777), 0);
    ReleaseRegistryCache();
    EXPECT_EQ(InAnotherProcessWithoutRights([&] { return FAILED(Commit(m_path, OLESTR("ByNobody"))) ? 1 : 0; }), 0);
    EXPECT_EQ(RightsOf(m_catalogue), (Rights{0660, kNobody, kStaff}));
    EXPECT_NE(ReadBytes(m_catalogue).find("ByNobody"), std::string::npos);
}

} // namespace
