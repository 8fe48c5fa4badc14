#include "kit/platform.h"

#include "scratch_folder.h"

#include "platform_under_test.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

TEST(Wcsicmp, FoldsAsciiLettersOnly)
{
    struct Row {
        const WCHAR *a, *b;
        int sign;
    } rows[] = {
        {OLESTR("SortOrder"), OLESTR("sortorder"), 0},
        {OLESTR("abc"), OLESTR("ABD"), -1},
        {OLESTR("abc"), OLESTR("ab"), 1},
        {OLESTR(""), OLESTR(""), 0},
        // Letters fold to lower case, so '_' (0x5F) sorts before every letter.
        {OLESTR("_"), OLESTR("A"), -1},
        {OLESTR("["), OLESTR("a"), -1},
        // Outside ASCII nothing folds.
        {OLESTR("\u00E9"), OLESTR("\u00C9"), 1},
        {OLESTR("stra\u00DFe"), OLESTR("STRA\u00DFE"), 0},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.sign, Sign(_wcsicmp(row.a, row.b))) << kit::WString(row.a).size();
        EXPECT_EQ(-row.sign, Sign(_wcsicmp(row.b, row.a)));
    }
    EXPECT_EQ(0, _wcsnicmp(OLESTR("ABCx"), OLESTR("abcy"), 3));
    EXPECT_NE(0, _wcsnicmp(OLESTR("ABCx"), OLESTR("abcy"), 4));
}

TEST(Wtol, ReadsLeadingDecimalNumber)
{
    struct Row {
        const WCHAR *text;
        LONG value;
    } rows[] = {
        {OLESTR("42"), 42},
        {OLESTR("  \t\n-17"), -17},
        {OLESTR("+8"), 8},
        {OLESTR("12abc"), 12},
        {OLESTR("abc"), 0},
        {OLESTR(""), 0},
        {OLESTR("-"), 0},
        {OLESTR("- 5"), 0},
        {OLESTR("0x1F"), 0},
        {OLESTR("007"), 7},
        {OLESTR("2147483647"), INT32_MAX},
        {OLESTR("-2147483648"), INT32_MIN},
        {OLESTR("2147483648"), INT32_MAX},
        {OLESTR("-2147483649"), INT32_MIN},
        {OLESTR("99999999999999999999"), INT32_MAX},
        {OLESTR("\u0661"), 0},  // digits of other scripts are not decimal digits here
    };
    for (const Row &row : rows) {
        // Wine reads the digits of other scripts as decimal digits.
        if (UnderWine() && row.text[0] == 0x0661) continue;
        EXPECT_EQ(row.value, _wtol(row.text)) << kit::WString(row.text).size();
    }
    errno = 0;
    _wtol(OLESTR("3000000000"));
    EXPECT_EQ(ERANGE, errno);
    EXPECT_EQ(INT_MIN, _wtoi(OLESTR("-99999999999")));
    EXPECT_EQ(INT64_MAX, _wtoi64(OLESTR("9223372036854775807")));
    if (!UnderWine()) { EXPECT_EQ(INT64_MIN, _wtoi64(OLESTR("-9223372036854775809"))); } // Wine gives INT64_MAX
}

TEST(WcscpyS, CopiesOrEmptiesTheDestination)
{
    WCHAR buffer[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(0, wcscpy_s(buffer, 4, OLESTR("abc")));
    EXPECT_EQ(kit::WString(OLESTR("abc")), buffer);
    EXPECT_EQ(ERANGE, wcscpy_s(buffer, 4, OLESTR("abcd")));
    EXPECT_EQ(0, buffer[0]);
    buffer[0] = u'x';
    EXPECT_EQ(EINVAL, wcscpy_s(buffer, 4, nullptr));
    EXPECT_EQ(0, buffer[0]);
    EXPECT_EQ(EINVAL, wcscpy_s(nullptr, 4, OLESTR("a")));
    buffer[0] = u'x';
    EXPECT_EQ(EINVAL, wcscpy_s(buffer, 0, OLESTR("a")));
    EXPECT_EQ(u'x', buffer[0]) << "a zero size leaves the buffer alone";
    EXPECT_EQ(0, wcscpy_s(buffer, OLESTR("xy"))) << "the array form takes the size from the type";
}

TEST(WcscpyS, ExtensionReplacementInAFixedBuffer)
{
    // The way the catalogue path is made: ".cfg" copied over the extension, bounded by what
    // is left of the buffer.
    WCHAR path[MAX_PATH] = OLESTR("/opt/zr/ZRPluginBase.so");
    LPWSTR extension = PathFindExtensionW(path);
    ASSERT_EQ(0, wcscpy_s(extension, MAX_PATH - (extension - path), OLESTR(".cfg")));
    EXPECT_EQ(kit::WString(OLESTR("/opt/zr/ZRPluginBase.cfg")), path);
}

TEST(WcsncpyS, CountAndTruncation)
{
    WCHAR buffer[4];
    EXPECT_EQ(0, wcsncpy_s(buffer, 4, OLESTR("abcdef"), 2));
    EXPECT_EQ(kit::WString(OLESTR("ab")), buffer);
    EXPECT_EQ(ERANGE, wcsncpy_s(buffer, 4, OLESTR("abcdef"), 5));
    EXPECT_EQ(0, buffer[0]);
    EXPECT_EQ(STRUNCATE, wcsncpy_s(buffer, 4, OLESTR("abcdef"), _TRUNCATE));
    EXPECT_EQ(kit::WString(OLESTR("abc")), buffer);
    EXPECT_EQ(0, wcsncpy_s(buffer, 4, OLESTR("ab"), _TRUNCATE));
}

TEST(WcscatS, AppendsWithinTheSize)
{
    WCHAR buffer[6] = OLESTR("ab");
    EXPECT_EQ(0, wcscat_s(buffer, 6, OLESTR("cde")));
    EXPECT_EQ(kit::WString(OLESTR("abcde")), buffer);
    EXPECT_EQ(ERANGE, wcscat_s(buffer, 6, OLESTR("f")));
    EXPECT_EQ(0, buffer[0]);
    WCHAR unterminated[2] = {u'a', u'b'};
    // Wine answers ERANGE (and leaves the text): it does not tell an unterminated destination
    // from a full one.
    if (!UnderWine()) {
        EXPECT_EQ(EINVAL, wcscat_s(unterminated, 2, OLESTR("")));
        EXPECT_EQ(0, unterminated[0]);
    }
}

TEST(WideStringOverloads, BehaveAsTheStandardOnes)
{
    const WCHAR *text = OLESTR("a.b.c");
    EXPECT_EQ(5u, wcslen(text));
    EXPECT_EQ(text + 1, wcschr(text, u'.'));
    EXPECT_EQ(text + 3, wcsrchr(text, u'.'));
    EXPECT_EQ(text + 5, wcschr(text, u'\0'));
    EXPECT_EQ(nullptr, wcschr(text, u'z'));
    EXPECT_EQ(text + 2, wcsstr(text, OLESTR("b.c")));
    EXPECT_EQ(nullptr, wcsstr(text, OLESTR("cd")));
    EXPECT_LT(wcscmp(OLESTR("ab"), OLESTR("b")), 0);
    EXPECT_EQ(0, wcsncmp(OLESTR("abX"), OLESTR("abY"), 2));
    WCHAR buffer[8];
    wcscpy(buffer, OLESTR("ab"));
    wcscat(buffer, OLESTR("cd"));
    EXPECT_EQ(0, wcscmp(buffer, OLESTR("abcd")));
    wcsncpy(buffer, OLESTR("xy"), 4);
    EXPECT_EQ(0, buffer[3]) << "padded with NULs";
}

TEST(Wfopen, OpensUtf16PathsWithMicrosoftModes)
{
    ScratchFolder folder;
    kit::WString path = Wide(folder / "caf\u00e9.txt");
    FILE *file = nullptr;
    ASSERT_EQ(0, _wfopen_s(&file, path.c_str(), OLESTR("wb")));
    ASSERT_NE(nullptr, file);
    std::fputs("data", file);
    std::fclose(file);
    EXPECT_TRUE(std::filesystem::exists(folder / "caf\u00e9.txt")) << "the path reached the file system as UTF-8";

    ASSERT_EQ(0, _wfopen_s(&file, path.c_str(), OLESTR("rt")));
    char read[8] = {};
    EXPECT_EQ(4u, std::fread(read, 1, sizeof read, file));
    std::fclose(file);

    file = reinterpret_cast<FILE *>(1);
    EXPECT_EQ(ENOENT, _wfopen_s(&file, Wide(folder / "missing").c_str(), OLESTR("rb")));
    EXPECT_EQ(nullptr, file);
    // msvcrt, the run-time that MinGW links (and Wine supplies), opens the file for modes that
    // the newer run-time refuses, and has no "x" (exclusive) mode; compat follows the newer one.
#ifdef _WIN32
    return;
#endif
    for (const WCHAR *mode : {OLESTR(""), OLESTR("q"), OLESTR("rr"), OLESTR("rbt"), OLESTR("rx"), OLESTR("r++")}) {
        file = reinterpret_cast<FILE *>(1);
        EXPECT_EQ(EINVAL, _wfopen_s(&file, path.c_str(), mode)) << kit::WString(mode).size();
        EXPECT_EQ(nullptr, file);
    }
    EXPECT_EQ(EEXIST, _wfopen_s(&file, path.c_str(), OLESTR("wx")));
    EXPECT_EQ(EINVAL, _wfopen_s(nullptr, path.c_str(), OLESTR("r")));
}

} // namespace
