#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Upper(std::u16string text)
{
    EXPECT_EQ(text.size(), CharUpperBuffW(text.data(), static_cast<DWORD>(text.size())));
    return text;
}

struct CaseRow {
    const char *name;
    std::u16string in, out;
};

const CaseRow kUpperCases[] = {
    {"ascii", u"abc-XYZ_09", u"ABC-XYZ_09"},
    {"sharp s has no simple upper case", u"stra\u00DFe", u"STRA\u00DFE"},
    {"latin accents", u"\u00E9t\u00E9 \u00FF", u"\u00C9T\u00C9 \u0178"},
    {"greek with final sigma", u"\u03B1\u03B2\u03B3\u03C2", u"\u0391\u0392\u0393\u03A3"},
    {"cyrillic", u"\u043F\u0440\u0438\u0432\u0435\u0442", u"\u041F\u0420\u0418\u0412\u0415\u0422"},
    {"dotless i", u"\u0131", u"I"},
    {"already upper and caseless", u"\u00C9\u4E2D\u6587", u"\u00C9\u4E2D\u6587"},
    {"surrogate pair unchanged", u"\U00010428", u"\U00010428"},
    {"embedded nul", std::u16string(u"a\0b", 3), std::u16string(u"A\0B", 3)},
};

TEST(CharUpperBuffW, UsesUnicodeSimpleMapping)
{
    for (const CaseRow &row : kUpperCases) EXPECT_EQ(row.out, Upper(row.in)) << row.name;
}

TEST(CharUpperBuffW, StopsAtTheGivenLength)
{
    std::u16string text = u"abcd";
    EXPECT_EQ(2u, CharUpperBuffW(text.data(), 2));
    EXPECT_EQ(std::u16string(u"ABcd"), text);
    EXPECT_EQ(0u, CharUpperBuffW(nullptr, 3));
}

TEST(CharUpperW, StringInPlaceOrOneCharacter)
{
    std::u16string text = u"\u00E9a";
    EXPECT_EQ(text.data(), CharUpperW(text.data()));
    EXPECT_EQ(std::u16string(u"\u00C9A"), text);
    LPWSTR single = CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(u'\u00E9')));
    EXPECT_EQ(static_cast<ULONG_PTR>(u'\u00C9'), reinterpret_cast<ULONG_PTR>(single));
}

TEST(LstrcmpiW, ComparesUpperCaseForms)
{
    EXPECT_EQ(0, lstrcmpiW(u"Stra\u00C9e", u"STRA\u00E9E"));
    EXPECT_LT(lstrcmpiW(u"abc", u"ABD"), 0);
    EXPECT_GT(lstrcmpiW(u"abcd", u"ABC"), 0);
    EXPECT_EQ(3, lstrlenW(u"abc"));
    EXPECT_EQ(0, lstrlenW(nullptr));
}

} // namespace
