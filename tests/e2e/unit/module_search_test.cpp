// The isolated installation's own search: the files and sub-folders the bulk installation
// would take, by the same pattern rules.
#include "tools/zrpb/module_search.h"
#include "tools/zrpb/text_columns.h"

#include "kit/text_conversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace zrpb {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;

class ModuleSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() /
                 ("zrpb-search-" + std::to_string(GetCurrentProcessId()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        for (const char *file : {"a.dll", "b.txt", "nodot", "sub.dll/c.dll", "sub.dll/deeper/d.dll", "sub/e.dll",
                                 "xdll"})
            Place(file);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    void Place(const std::string &relative) const
    {
        const fs::path path = m_root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }

    // The found paths relative to the root, with '/' between components.
    std::set<std::string> Found(const char *extension, bool recurse) const
    {
        const kit::WString root = m_root.string<WCHAR>();
        std::set<std::string> found;
        for (const kit::WString &path : FindModules(root, SearchPattern(kit::FromUtf8(extension)), recurse)) {
            std::string relative = kit::ToUtf8(path.substr(root.size() + 1));
            for (char &c : relative)
                if (c == '\\') c = '/';
            found.insert(relative);
        }
        return found;
    }

    fs::path m_root;
};

TEST_F(ModuleSearch, TheExtensionSelectsFilesAndTheFoldersEntered)
{
    EXPECT_THAT(Found(".dll", false), UnorderedElementsAre("a.dll"));
    // sub.dll matches and is entered; its sub-folder "deeper" does not match; "sub" neither.
    EXPECT_THAT(Found(".dll", true), UnorderedElementsAre("a.dll", "sub.dll/c.dll"));
    EXPECT_THAT(Found("dll", false), UnorderedElementsAre("a.dll", "xdll"));
}

TEST_F(ModuleSearch, WithoutExtensionEveryFileAndFolderIsTaken)
{
    EXPECT_THAT(Found("", false), UnorderedElementsAre("a.dll", "b.txt", "nodot", "xdll"));
    EXPECT_THAT(Found("", true), UnorderedElementsAre("a.dll", "b.txt", "nodot", "xdll", "sub.dll/c.dll",
                                                      "sub.dll/deeper/d.dll", "sub/e.dll"));
}

TEST(TextColumns, ColumnsLineUpByCharactersNotBytes)
{
    TextColumns table;
    table.AddRow({"\xC3\xA4\xC3\xB6", "x", "last"});
    table.AddRow({"abc", "long", ""});
    EXPECT_EQ(table.Text(), "\xC3\xA4\xC3\xB6   x     last\n"
                            "abc  long\n");
}

} // namespace
} // namespace zrpb
