#include <windows.h>

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PathCase {
    const char16_t *path;
    const char16_t *result;
};

TEST(PathFindExtensionW, LastDotOfTheLastComponent)
{
    const PathCase cases[] = {
        {u"/opt/zr/ZRPluginBase.so", u".so"},
        {u"archive.tar.gz", u".gz"},
        {u"/opt/v1.2/module", u""},
        {u"C:\\v1.2\\module", u""},
        {u"/opt/name.", u"."},
        {u".hidden", u".hidden"},
        {u"", u""},
        {u"/a.b/c.d/", u""},
    };
    for (const PathCase &c : cases) {
        LPWSTR extension = PathFindExtensionW(c.path);
        ASSERT_NE(nullptr, extension);
        EXPECT_EQ(std::u16string(c.result), extension) << std::u16string(c.path).size();
        EXPECT_EQ(0, *(c.path + std::u16string(c.path).size())) << "points into the argument";
        EXPECT_EQ(std::u16string(c.path).size() - std::u16string(c.result).size(), static_cast<size_t>(extension - c.path));
    }
    EXPECT_EQ(nullptr, PathFindExtensionW(nullptr));
}

TEST(PathFindFileNameW, LastComponent)
{
    const PathCase cases[] = {
        {u"/opt/zr/plugin.so", u"plugin.so"}, {u"plugin.so", u"plugin.so"}, {u"a\\b", u"b"},
        {u"/opt/zr/", u"zr/"},                {u"/", u"/"},                 {u"", u""},
    };
    for (const PathCase &c : cases)
        EXPECT_EQ(std::u16string(c.result), PathFindFileNameW(c.path)) << std::u16string(c.path).size();
}

TEST(PathRemoveFileSpecW, CutsTheLastComponent)
{
    struct Row {
        const char16_t *path;
        const char16_t *result;
        BOOL removed;
    } rows[] = {
        {u"/opt/zr/host", u"/opt/zr", TRUE},
        {u"/opt/zr/", u"/opt/zr", TRUE},
        {u"/host", u"/", TRUE},
        {u"/", u"/", FALSE},
        {u"host", u"", TRUE},
        {u"", u"", FALSE},
        {u"C:\\zr\\host.exe", u"C:\\zr", TRUE},
        {u"a/b\\c", u"a/b", TRUE},
    };
    for (const Row &row : rows) {
        WCHAR buffer[MAX_PATH];
        wcscpy_s(buffer, row.path);
        EXPECT_EQ(row.removed, PathRemoveFileSpecW(buffer)) << std::u16string(row.path).size();
        EXPECT_EQ(std::u16string(row.result), buffer);
    }
    EXPECT_FALSE(PathRemoveFileSpecW(nullptr));
}

TEST(PathAppendW, JoinsWithOneSlash)
{
    struct Row {
        const char16_t *path, *more, *result;
    } rows[] = {
        {u"/opt/zr", u"*.dll", u"/opt/zr/*.dll"},
        {u"/opt/zr/", u"*.dll", u"/opt/zr/*.dll"},
        {u"/opt/zr", u"/sub", u"/opt/zr/sub"},
        {u"/opt/zr/", u"//sub", u"/opt/zr/sub"},
        {u"/", u"sub", u"/sub"},
        {u"", u"sub", u"sub"},
        {u"/opt", u"", u"/opt"},
        {u"C:\\zr\\", u"x", u"C:\\zr\\x"},
    };
    for (const Row &row : rows) {
        WCHAR buffer[MAX_PATH];
        wcscpy_s(buffer, row.path);
        EXPECT_TRUE(PathAppendW(buffer, row.more));
        EXPECT_EQ(std::u16string(row.result), buffer);
    }
}

TEST(PathAppendW, RefusesWhatWouldNotFit)
{
    WCHAR buffer[MAX_PATH];
    std::u16string folder(250, u'a');
    wcscpy_s(buffer, folder.c_str());
    // 250 + "/" + 8 + NUL = 260 fits exactly; one more does not.
    EXPECT_TRUE(PathAppendW(buffer, u"12345678"));
    EXPECT_EQ(259u, wcslen(buffer));
    wcscpy_s(buffer, folder.c_str());
    EXPECT_FALSE(PathAppendW(buffer, u"123456789"));
    EXPECT_EQ(folder, buffer) << "left unchanged";
}

TEST(PathRenameExtensionW, ReplacesOrAppends)
{
    WCHAR buffer[MAX_PATH] = u"/opt/zr/ZRPluginBase.so";
    EXPECT_TRUE(PathRenameExtensionW(buffer, u".cfg"));
    EXPECT_EQ(std::u16string(u"/opt/zr/ZRPluginBase.cfg"), buffer);
    wcscpy_s(buffer, u"/opt/v1.2/module");
    EXPECT_TRUE(PathRenameExtensionW(buffer, u".cfg"));
    EXPECT_EQ(std::u16string(u"/opt/v1.2/module.cfg"), buffer);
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
    EXPECT_FALSE(PathIsRelativeW(u"/opt"));
    EXPECT_TRUE(PathIsRelativeW(u"opt/zr"));
}

} // namespace
