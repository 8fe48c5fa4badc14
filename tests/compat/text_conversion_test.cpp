#include "kit/platform.h"

#include "platform_under_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

kit::WString ToWide(UINT codePage, const std::string &bytes)
{
    int needed = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    kit::WString result(static_cast<size_t>(needed), u'?');
    int written = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), result.data(), needed);
    EXPECT_EQ(needed, written);
    return result;
}

std::string ToNarrow(UINT codePage, const kit::WString &units)
{
    int needed = WideCharToMultiByte(codePage, 0, units.data(), static_cast<int>(units.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(needed), '?');
    int written = WideCharToMultiByte(codePage, 0, units.data(), static_cast<int>(units.size()), result.data(), needed,
                                      nullptr, nullptr);
    EXPECT_EQ(needed, written);
    return result;
}

struct Utf8Case {
    const char *name;
    std::string bytes;
    kit::WString units;
};

// Each ill-formed piece is one U+FFFD: a maximal prefix of a sequence, or a byte that can
// start none.
const Utf8Case kUtf8Cases[] = {
    {"ascii", "abc", OLESTR("abc")},
    {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", OLESTR("\u00E9\u20AC\U0001F600")},
    {"highest code point", "\xF4\x8F\xBF\xBF", OLESTR("\U0010FFFF")},
    {"stray continuation", "a\x80z", OLESTR("a\uFFFDz")},
    {"cut sequence at the end", "a\xE2\x82", OLESTR("a\uFFFD")},
    {"cut sequence before ascii", "\xE2\x82z", OLESTR("\uFFFDz")},
    {"overlong two bytes", "\xC0\xAF", OLESTR("\uFFFD\uFFFD")},
    {"overlong three bytes", "\xE0\x80\xAF", OLESTR("\uFFFD\uFFFD\uFFFD")},
    {"encoded surrogate", "\xED\xA0\x80", OLESTR("\uFFFD\uFFFD\uFFFD")},
    {"above U+10FFFF", "\xF4\x90\x80\x80", OLESTR("\uFFFD\uFFFD\uFFFD\uFFFD")},
    {"never a lead byte", "\xFF\xFE", OLESTR("\uFFFD\uFFFD")},
    {"embedded nul", std::string("a\0b", 3), kit::WString(OLESTR("a\0b"), 3)},
};

TEST(MultiByteToWideChar, ReplacesIllFormedInput)
{
    SKIP_UNDER_WINE("it gives one U+FFFD fewer for an overlong, an encoded-surrogate and an out-of-range sequence");
    for (const Utf8Case &c : kUtf8Cases) EXPECT_EQ(c.units, ToWide(CP_UTF8, c.bytes)) << c.name;
}

TEST(MultiByteToWideChar, AnsiCodePagesAreUtf8)
{
    SKIP_ON_WIN32("the ANSI code pages are UTF-8");
    for (UINT codePage : {CP_ACP, CP_OEMCP, CP_THREAD_ACP})
        EXPECT_EQ(kit::WString(OLESTR("\u00E9\U0001F600")), ToWide(codePage, "\xC3\xA9\xF0\x9F\x98\x80")) << codePage;
}

struct Utf16Case {
    const char *name;
    kit::WString units;
    std::string bytes;
};

const Utf16Case kUtf16Cases[] = {
    {"ascii", OLESTR("abc"), "abc"},
    {"basic plane", OLESTR("\u00E9\u20AC"), "\xC3\xA9\xE2\x82\xAC"},
    {"surrogate pair", OLESTR("\U0001F600"), "\xF0\x9F\x98\x80"},
    {"lone high surrogate", kit::WString(1, 0xD83D) + OLESTR("x"), "\xEF\xBF\xBDx"},
    {"lone low surrogate", kit::WString(1, 0xDE00), "\xEF\xBF\xBD"},
    {"high surrogate at the end", OLESTR("a") + kit::WString(1, 0xD800), "a\xEF\xBF\xBD"},
    {"two high surrogates", kit::WString{0xD800, 0xD800, 0xDC00}, "\xEF\xBF\xBD\xF0\x90\x80\x80"},
    {"pair reversed", kit::WString{0xDC00, 0xD800}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
};

TEST(WideCharToMultiByte, ReplacesLoneSurrogates)
{
    for (const Utf16Case &c : kUtf16Cases) EXPECT_EQ(c.bytes, ToNarrow(CP_UTF8, c.units)) << c.name;
}

TEST(TextConversion, MinusOneIncludesTheTerminator)
{
    EXPECT_EQ(4, MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0));
    WCHAR wide[8] = {u'x', u'x', u'x', u'x', u'x'};
    ASSERT_EQ(4, MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 8));
    EXPECT_EQ(kit::WString(OLESTR("abc")), wide);

    EXPECT_EQ(5, WideCharToMultiByte(CP_UTF8, 0, OLESTR("\u00E9\u00E9"), -1, nullptr, 0, nullptr, nullptr));
    char narrow[8];
    std::memset(narrow, 'x', sizeof narrow);
    ASSERT_EQ(5, WideCharToMultiByte(CP_UTF8, 0, OLESTR("\u00E9\u00E9"), -1, narrow, 8, nullptr, nullptr));
    EXPECT_STREQ("\xC3\xA9\xC3\xA9", narrow);
}

TEST(TextConversion, TooSmallABufferFails)
{
    WCHAR wide[3];
    SetLastError(0);
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 3));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());

    // A four-byte character does not fit in three bytes, even partly.
    char narrow[3];
    SetLastError(0);
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, OLESTR("\U0001F600"), 2, narrow, 3, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
}

// What a call returned and the last error it left.
struct Outcome {
    int result;
    DWORD error;
};

TEST(TextConversion, RefusesInvalidArguments)
{
    SKIP_UNDER_WINE("it accepts an unknown code page, and flags and default characters with CP_UTF8");
    WCHAR wide[4];
    char narrow[4];
    BOOL used = FALSE;
    auto mb = [&](UINT cp, DWORD flags, const char *s, int n, WCHAR *out, int size) {
        SetLastError(0);
        int r = MultiByteToWideChar(cp, flags, s, n, out, size);
        return Outcome{r, GetLastError()};
    };
    auto wc = [&](UINT cp, DWORD flags, const WCHAR *s, int n, char *out, int size, const char *def, BOOL *usedDef) {
        SetLastError(0);
        int r = WideCharToMultiByte(cp, flags, s, n, out, size, def, usedDef);
        return Outcome{r, GetLastError()};
    };
    struct Row {
        const char *name;
        Outcome call;
        DWORD error;
    } rows[] = {
        {"zero input length", mb(CP_UTF8, 0, "a", 0, wide, 4), ERROR_INVALID_PARAMETER},
        {"null input", mb(CP_UTF8, 0, nullptr, 1, wide, 4), ERROR_INVALID_PARAMETER},
        {"null output with a size", mb(CP_UTF8, 0, "a", 1, nullptr, 4), ERROR_INVALID_PARAMETER},
        {"unknown code page", mb(1252, 0, "a", 1, wide, 4), ERROR_INVALID_PARAMETER},
        {"flag UTF-8 does not take", mb(CP_UTF8, MB_PRECOMPOSED, "a", 1, wide, 4), ERROR_INVALID_FLAGS},
        {"default character with UTF-8", wc(CP_UTF8, 0, OLESTR("a"), 1, narrow, 4, "?", nullptr), ERROR_INVALID_PARAMETER},
        {"used-default flag with UTF-8", wc(CP_UTF8, 0, OLESTR("a"), 1, narrow, 4, nullptr, &used), ERROR_INVALID_PARAMETER},
        {"zero wide length", wc(CP_UTF8, 0, OLESTR("a"), 0, narrow, 4, nullptr, nullptr), ERROR_INVALID_PARAMETER},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(0, row.call.result) << row.name;
        EXPECT_EQ(row.error, row.call.error) << row.name;
    }
}

TEST(TextConversion, StrictFlagsRejectIllFormedInput)
{
    WCHAR wide[4];
    SetLastError(0);
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\x80", 2, wide, 4));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
    char narrow[8];
    const WCHAR lone[] = {0xD800, 0};
    SetLastError(0);
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 1, narrow, 8, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
}

TEST(TextConversion, AnsiDefaultCharacterStandsForLoneSurrogates)
{
    const WCHAR text[] = {u'a', 0xDC00, u'b'};
    char narrow[8] = {};
    BOOL used = FALSE;
    ASSERT_EQ(3, WideCharToMultiByte(CP_ACP, 0, text, 3, narrow, 8, "?", &used));
    EXPECT_EQ(std::string("a?b"), std::string(narrow, 3));
    EXPECT_TRUE(used);
}

} // namespace
