#include <windows.h>

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

TEST(Wcsicmp, FoldsAsciiLettersOnly)
{
    struct Row {
        const char16_t *a, *b;
        int sign;
    } rows[] = {
        {u"SortOrder", u"sortorder", 0},
        {u"abc", u"ABD", -1},
        {u"abc", u"ab", 1},
        {u"", u"", 0},
        // Letters fold to lower case, so '_' (0x5F) sorts before every letter.
        {u"_", u"A", -1},
        {u"[", u"a", -1},
        // Outside ASCII nothing folds.
        {u"\u00E9", u"\u00C9", 1},
        {u"stra\u00DFe", u"STRA\u00DFE", 0},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.sign, Sign(_wcsicmp(row.a, row.b))) << std::u16string(row.a).size();
        EXPECT_EQ(-row.sign, Sign(_wcsicmp(row.b, row.a)));
    }
    EXPECT_EQ(0, _wcsnicmp(u"ABCx", u"abcy", 3));
    EXPECT_NE(0, _wcsnicmp(u"ABCx", u"abcy", 4));
}

TEST(Wtol, ReadsLeadingDecimalNumber)
{
    struct Row {
        const char16_t *text;
        LONG value;
    } rows[] = {
        {u"42", 42},
        {u"  \t\n-17", -17},
        {u"+8", 8},
        {u"12abc", 12},
        {u"abc", 0},
        {u"", 0},
        {u"-", 0},
        {u"- 5", 0},
        {u"0x1F", 0},
        {u"007", 7},
        {u"2147483647", INT32_MAX},
        {u"-2147483648", INT32_MIN},
        {u"2147483648", INT32_MAX},
        {u"-2147483649", INT32_MIN},
        {u"99999999999999999999", INT32_MAX},
        {u"\u0661", 0},  // digits of other scripts are not decimal digits here
    };
    for (const Row &row : rows) EXPECT_EQ(row.value, _wtol(row.text)) << std::u16string(row.text).size();
    errno = 0;
    _wtol(u"3000000000");
    EXPECT_EQ(ERANGE, errno);
    EXPECT_EQ(INT_MIN, _wtoi(u"-99999999999"));
    EXPECT_EQ(INT64_MAX, _wtoi64(u"9223372036854775807"));
    EXPECT_EQ(INT64_MIN, _wtoi64(u"-9223372036854775809"));
}

TEST(WcscpyS, CopiesOrEmptiesTheDestination)
{
    WCHAR buffer[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(0, wcscpy_s(buffer, 4, u"abc"));
    EXPECT_EQ(std::u16string(u"abc"), buffer);
    EXPECT_EQ(ERANGE, wcscpy_s(buffer, 4, u"abcd"));
    EXPECT_EQ(0, buffer[0]);
    buffer[0] = u'x';
    EXPECT_EQ(EINVAL, wcscpy_s(buffer, 4, nullptr));
    EXPECT_EQ(0, buffer[0]);
    EXPECT_EQ(EINVAL, wcscpy_s(nullptr, 4, u"a"));
    buffer[0] = u'x';
    EXPECT_EQ(EINVAL, wcscpy_s(buffer, 0, u"a"));
    EXPECT_EQ(u'x', buffer[0]) << "a zero size leaves the buffer alone";
    EXPECT_EQ(0, wcscpy_s(buffer, u"xy")) << "the array form takes the size from the type";
}

TEST(WcscpyS, ExtensionReplacementInAFixedBuffer)
{
    // The way the catalogue path is made: ".cfg" copied over the extension, bounded by what
    // is left of the buffer.
    WCHAR path[MAX_PATH] = u"/opt/zr/ZRPluginBase.so";
    LPWSTR extension = PathFindExtensionW(path);
    ASSERT_EQ(0, wcscpy_s(extension, MAX_PATH - (extension - path), u".cfg"));
    EXPECT_EQ(std::u16string(u"/opt/zr/ZRPluginBase.cfg"), path);
}

TEST(WcsncpyS, CountAndTruncation)
{
    WCHAR buffer[4];
    EXPECT_EQ(0, wcsncpy_s(buffer, 4, u"abcdef", 2));
    EXPECT_EQ(std::u16string(u"ab"), buffer);
    EXPECT_EQ(ERANGE, wcsncpy_s(buffer, 4, u"abcdef", 5));
    EXPECT_EQ(0, buffer[0]);
    EXPECT_EQ(STRUNCATE, wcsncpy_s(buffer, 4, u"abcdef", _TRUNCATE));
    EXPECT_EQ(std::u16string(u"abc"), buffer);
    EXPECT_EQ(0, wcsncpy_s(buffer, 4, u"ab", _TRUNCATE));
}

TEST(WcscatS, AppendsWithinTheSize)
{
    WCHAR buffer[6] = u"ab";
    EXPECT_EQ(0, wcscat_s(buffer, 6, u"cde"));
    EXPECT_EQ(std::u16string(u"abcde"), buffer);
    EXPECT_EQ(ERANGE, wcscat_s(buffer, 6, u"f"));
    EXPECT_EQ(0, buffer[0]);
    WCHAR unterminated[2] = {u'a', u'b'};
    EXPECT_EQ(EINVAL, wcscat_s(unterminated, 2, u""));
    EXPECT_EQ(0, unterminated[0]);
}

TEST(WideStringOverloads, BehaveAsTheStandardOnes)
{
    const char16_t *text = u"a.b.c";
    EXPECT_EQ(5u, wcslen(text));
    EXPECT_EQ(text + 1, wcschr(text, u'.'));
    EXPECT_EQ(text + 3, wcsrchr(text, u'.'));
    EXPECT_EQ(text + 5, wcschr(text, u'\0'));
    EXPECT_EQ(nullptr, wcschr(text, u'z'));
    EXPECT_EQ(text + 2, wcsstr(text, u"b.c"));
    EXPECT_EQ(nullptr, wcsstr(text, u"cd"));
    EXPECT_LT(wcscmp(u"ab", u"b"), 0);
    EXPECT_EQ(0, wcsncmp(u"abX", u"abY", 2));
    char16_t buffer[8];
    wcscpy(buffer, u"ab");
    wcscat(buffer, u"cd");
    EXPECT_EQ(0, wcscmp(buffer, u"abcd"));
    wcsncpy(buffer, u"xy", 4);
    EXPECT_EQ(0, buffer[3]) << "padded with NULs";
}

TEST(Wfopen, OpensUtf16PathsWithMicrosoftModes)
{
    ScratchFolder folder;
    std::u16string path = Wide(folder / "caf\u00e9.txt");
    FILE *file = nullptr;
    ASSERT_EQ(0, _wfopen_s(&file, path.c_str(), u"wb"));
    ASSERT_NE(nullptr, file);
    std::fputs("data", file);
    std::fclose(file);
    EXPECT_TRUE(std::filesystem::exists(folder / "caf\u00e9.txt")) << "the path reached the file system as UTF-8";

    ASSERT_EQ(0, _wfopen_s(&file, path.c_str(), u"rt"));
    char read[8] = {};
    EXPECT_EQ(4u, std::fread(read, 1, sizeof read, file));
    std::fclose(file);

    file = reinterpret_cast<FILE *>(1);
    EXPECT_EQ(ENOENT, _wfopen_s(&file, Wide(folder / "missing").c_str(), u"rb"));
    EXPECT_EQ(nullptr, file);
    for (const char16_t *mode : {u"", u"q", u"rr", u"rbt", u"rx", u"r++"}) {
        file = reinterpret_cast<FILE *>(1);
        EXPECT_EQ(EINVAL, _wfopen_s(&file, path.c_str(), mode)) << std::u16string(mode).size();
        EXPECT_EQ(nullptr, file);
    }
    EXPECT_EQ(EEXIST, _wfopen_s(&file, path.c_str(), u"wx"));
    EXPECT_EQ(EINVAL, _wfopen_s(nullptr, path.c_str(), u"r"));
}

} // namespace
