#include "kit/platform.h"

#include "scratch_folder.h"

#include "platform_under_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PathCase {
    const WCHAR *path;
    const WCHAR *result;
};

TEST(PathFindExtensionW, LastDotOfTheLastComponent)
{
    SKIP_ON_WIN32("paths use /");
    const PathCase cases[] = {
        {OLESTR("/opt/zr/ZRPluginBase.so"), OLESTR(".so")},
        {OLESTR("archive.tar.gz"), OLESTR(".gz")},
        {OLESTR("/opt/v1.2/module"), OLESTR("")},
        {OLESTR("C:\\v1.2\\module"), OLESTR("")},
        {OLESTR("/opt/name."), OLESTR(".")},
        {OLESTR(".hidden"), OLESTR(".hidden")},
        {OLESTR(""), OLESTR("")},
        {OLESTR("/a.b/c.d/"), OLESTR("")},
    };
    for (const PathCase &c : cases) {
        LPWSTR extension = PathFindExtensionW(c.path);
        ASSERT_NE(nullptr, extension);
        EXPECT_EQ(kit::WString(c.result), extension) << kit::WString(c.path).size();
        EXPECT_EQ(0, *(c.path + kit::WString(c.path).size())) << "points into the argument";
        EXPECT_EQ(kit::WString(c.path).size() - kit::WString(c.result).size(), static_cast<size_t>(extension - c.path));
    }
    EXPECT_EQ(nullptr, PathFindExtensionW(nullptr));
}

TEST(PathFindFileNameW, LastComponent)
{
    const PathCase cases[] = {
        {OLESTR("/opt/zr/plugin.so"), OLESTR("plugin.so")}, {OLESTR("plugin.so"), OLESTR("plugin.so")}, {OLESTR("a\\b"), OLESTR("b")},
        {OLESTR("/opt/zr/"), OLESTR("zr/")},                {OLESTR("/"), OLESTR("/")},                 {OLESTR(""), OLESTR("")},
    };
    for (const PathCase &c : cases)
        EXPECT_EQ(kit::WString(c.result), PathFindFileNameW(c.path)) << kit::WString(c.path).size();
}

TEST(PathRemoveFileSpecW, CutsTheLastComponent)
{
    SKIP_ON_WIN32("paths use /");
    struct Row {
        const WCHAR *path;
        const WCHAR *result;
        BOOL removed;
    } rows[] = {
        {OLESTR("/opt/zr/host"), OLESTR("/opt/zr"), TRUE},
        {OLESTR("/opt/zr/"), OLESTR("/opt/zr"), TRUE},
        {OLESTR("/host"), OLESTR("/"), TRUE},
        {OLESTR("/"), OLESTR("/"), FALSE},
        {OLESTR("host"), OLESTR(""), TRUE},
        {OLESTR(""), OLESTR(""), FALSE},
        {OLESTR("C:\\zr\\host.exe"), OLESTR("C:\\zr"), TRUE},
        {OLESTR("a/b\\c"), OLESTR("a/b"), TRUE},
    };
    for (const Row &row : rows) {
        WCHAR buffer[MAX_PATH];
        wcscpy_s(buffer, row.path);
        EXPECT_EQ(row.removed, PathRemoveFileSpecW(buffer)) << kit::WString(row.path).size();
        EXPECT_EQ(kit::WString(row.result), buffer);
    }
    EXPECT_FALSE(PathRemoveFileSpecW(nullptr));
}

TEST(PathAppendW, JoinsWithOneSlash)
{
    SKIP_ON_WIN32("paths use /");
    struct Row {
        const WCHAR *path, *more, *result;
    } rows[] = {
        {OLESTR("/opt/zr"), OLESTR("*.dll"), OLESTR("/opt/zr/*.dll")},
        {OLESTR("/opt/zr/"), OLESTR("*.dll"), OLESTR("/opt/zr/*.dll")},
        {OLESTR("/opt/zr"), OLESTR("/sub"), OLESTR("/opt/zr/sub")},
        {OLESTR("/opt/zr/"), OLESTR("//sub"), OLESTR("/opt/zr/sub")},
        {OLESTR("/"), OLESTR("sub"), OLESTR("/sub")},
        {OLESTR(""), OLESTR("sub"), OLESTR("sub")},
        {OLESTR("/opt"), OLESTR(""), OLESTR("/opt")},
        {OLESTR("C:\\zr\\"), OLESTR("x"), OLESTR("C:\\zr\\x")},
    };
    for (const Row &row : rows) {
        WCHAR buffer[MAX_PATH];
        wcscpy_s(buffer, row.path);
        EXPECT_TRUE(PathAppendW(buffer, row.more));
        EXPECT_EQ(kit::WString(row.result), buffer);
    }
}

TEST(PathAppendW, RefusesWhatWouldNotFit)
{
    WCHAR buffer[MAX_PATH];
    kit::WString folder(250, u'a');
    wcscpy_s(buffer, folder.c_str());
    // 250 + "/" + 8 + NUL = 260 fits exactly; one more does not.
    EXPECT_TRUE(PathAppendW(buffer, OLESTR("12345678")));
    EXPECT_EQ(259u, wcslen(buffer));
    wcscpy_s(buffer, folder.c_str());
    EXPECT_FALSE(PathAppendW(buffer, OLESTR("123456789")));
    if (!UnderWine()) { EXPECT_EQ(folder, buffer) << "left unchanged"; } // Wine empties it
}

TEST(PathRenameExtensionW, ReplacesOrAppends)
{
    SKIP_ON_WIN32("paths use /");
    WCHAR buffer[MAX_PATH] = OLESTR("/opt/zr/ZRPluginBase.so");
    EXPECT_TRUE(PathRenameExtensionW(buffer, OLESTR(".cfg")));
    EXPECT_EQ(kit::WString(OLESTR("/opt/zr/ZRPluginBase.cfg")), buffer);
    wcscpy_s(buffer, OLESTR("/opt/v1.2/module"));
    EXPECT_TRUE(PathRenameExtensionW(buffer, OLESTR(".cfg")));
    EXPECT_EQ(kit::WString(OLESTR("/opt/v1.2/module.cfg")), buffer);
}

TEST(PathExistence, FilesAndFolders)
{
    ScratchFolder folder;
    folder.WriteFile("file");
    EXPECT_TRUE(PathFileExistsW(Wide(folder / "file").c_str()));
    EXPECT_TRUE(PathFileExistsW(Wide(folder.Path()).c_str()));
    EXPECT_FALSE(PathFileExistsW(Wide(folder / "missing").c_str()));
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, PathIsDirectoryW(Wide(folder.Path()).c_str()));
    EXPECT_FALSE(PathIsDirectoryW(Wide(folder / "file").c_str()));
#ifdef _WIN32
    EXPECT_FALSE(PathIsRelativeW(OLESTR("C:\\opt")));
#else
    EXPECT_FALSE(PathIsRelativeW(OLESTR("/opt"))); // the posix build's paths start at "/"
#endif
    EXPECT_TRUE(PathIsRelativeW(OLESTR("opt/zr")));
}

} // namespace
