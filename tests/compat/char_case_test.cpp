#include "kit/platform.h"

#include "platform_under_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

kit::WString Upper(kit::WString text)
{
    EXPECT_EQ(text.size(), CharUpperBuffW(text.data(), static_cast<DWORD>(text.size())));
    return text;
}

struct CaseRow {
    const char *name;
    kit::WString in, out;
};

const CaseRow kUpperCases[] = {
    {"ascii", OLESTR("abc-XYZ_09"), OLESTR("ABC-XYZ_09")},
    {"sharp s has no simple upper case", OLESTR("stra\u00DFe"), OLESTR("STRA\u00DFE")},
    {"latin accents", OLESTR("\u00E9t\u00E9 \u00FF"), OLESTR("\u00C9T\u00C9 \u0178")},
    {"greek with final sigma", OLESTR("\u03B1\u03B2\u03B3\u03C2"), OLESTR("\u0391\u0392\u0393\u03A3")},
    {"cyrillic", OLESTR("\u043F\u0440\u0438\u0432\u0435\u0442"), OLESTR("\u041F\u0420\u0418\u0412\u0415\u0422")},
    {"dotless i", OLESTR("\u0131"), OLESTR("I")},
    {"already upper and caseless", OLESTR("\u00C9\u4E2D\u6587"), OLESTR("\u00C9\u4E2D\u6587")},
    {"surrogate pair unchanged", OLESTR("\U00010428"), OLESTR("\U00010428")},
    {"embedded nul", kit::WString(OLESTR("a\0b"), 3), kit::WString(OLESTR("A\0B"), 3)},
};

TEST(CharUpperBuffW, UsesUnicodeSimpleMapping)
{
    SKIP_UNDER_WINE("it leaves final sigma and dotless i as they are and maps letters outside the BMP");
    for (const CaseRow &row : kUpperCases) EXPECT_EQ(row.out, Upper(row.in)) << row.name;
}

TEST(CharUpperBuffW, StopsAtTheGivenLength)
{
    kit::WString text = OLESTR("abcd");
    EXPECT_EQ(2u, CharUpperBuffW(text.data(), 2));
    EXPECT_EQ(kit::WString(OLESTR("ABcd")), text);
    EXPECT_EQ(0u, CharUpperBuffW(nullptr, 3));
}

TEST(CharUpperW, StringInPlaceOrOneCharacter)
{
    kit::WString text = OLESTR("\u00E9a");
    EXPECT_EQ(text.data(), CharUpperW(text.data()));
    EXPECT_EQ(kit::WString(OLESTR("\u00C9A")), text);
    LPWSTR single = CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(u'\u00E9')));
    EXPECT_EQ(static_cast<ULONG_PTR>(u'\u00C9'), reinterpret_cast<ULONG_PTR>(single));
}

TEST(LstrcmpiW, ComparesUpperCaseForms)
{
    EXPECT_EQ(0, lstrcmpiW(OLESTR("Stra\u00C9e"), OLESTR("STRA\u00E9E")));
    EXPECT_LT(lstrcmpiW(OLESTR("abc"), OLESTR("ABD")), 0);
    EXPECT_GT(lstrcmpiW(OLESTR("abcd"), OLESTR("ABC")), 0);
    EXPECT_EQ(3, lstrlenW(OLESTR("abc")));
    EXPECT_EQ(0, lstrlenW(nullptr));
}

} // namespace
