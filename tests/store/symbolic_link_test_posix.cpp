// A catalogue reached through symbolic links: a write replaces the file at the end of the
// links and leaves the links as they are; a link that leads nowhere is not replaced.
#include "store/registry_store.h"

#include "store_test_support.h"

#include <unistd.h>

namespace {

using namespace storetest;
namespace fs = std::filesystem;

class SymbolicLink : public StoreTest {
protected:
    HRESULT Commit(const WCHAR *name)
    {
        CXmlRegistry root = OpenRegistry(m_path, false, KEY_ALL_ACCESS);
        CXmlRegistry key;
        EXPECT_EQ(root.OpenKey(name, key), S_OK);
        return root.Save();
    }
};

TEST_F(SymbolicLink, AWriteReplacesTheTargetAtTheEndOfTheLinks)
{
    // ZRPluginBase.cfg -> elsewhere/middle.cfg -> elsewhere/real.cfg, the second link relative.
    fs::create_directory(m_folder / "elsewhere");
    WriteBytes(m_folder / "elsewhere" / "real.cfg", "<XMLRegistry />");
    fs::create_symlink("real.cfg", m_folder / "elsewhere" / "middle.cfg");
    fs::create_symlink(m_folder / "elsewhere" / "middle.cfg", m_catalogue);

    ASSERT_EQ(Commit(OLESTR("New")), S_OK);
    EXPECT_TRUE(fs::is_symlink(m_catalogue));
    EXPECT_TRUE(fs::is_symlink(m_folder / "elsewhere" / "middle.cfg"));
    EXPECT_NE(ReadBytes(m_folder / "elsewhere" / "real.cfg").find("New"), std::string::npos);
    EXPECT_EQ(FolderEntries(m_folder / "elsewhere"), (std::vector<std::string>{"middle.cfg", "real.cfg"}))
        << "the temporary file went beside the target and was renamed there";

    ReleaseRegistryCache();
    ASSERT_EQ(Commit(OLESTR("Again")), S_OK);
    std::vector<kit::WString> names;
    OpenRegistry(m_path, true).EnumKeyNames(names);
    EXPECT_EQ(names, (std::vector<kit::WString>{W(u"New"), W(u"Again")}));
}

TEST_F(SymbolicLink, ALinkThatLeadsNowhereIsAnErrorAndStaysALink)
{
    fs::create_symlink(m_folder / "missing" / "real.cfg", m_catalogue);
    const HRESULT hr = Commit(OLESTR("New"));
    EXPECT_TRUE(hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND))
        << std::hex << hr;
    EXPECT_TRUE(fs::is_symlink(m_catalogue));
    EXPECT_FALSE(fs::exists(m_folder / "missing"));
}

} // namespace
