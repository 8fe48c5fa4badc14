#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

template <class... Args> std::u16string Format(const char16_t *format, Args... args)
{
    char16_t buffer[256];
    int n = swprintf(buffer, 256, format, args...);
    EXPECT_GE(n, 0);
    return n < 0 ? std::u16string() : std::u16string(buffer, static_cast<size_t>(n));
}

TEST(WideFormat, StringConversions)
{
    EXPECT_EQ(u"<caf\u00E9>", Format(u"<%s>", u"caf\u00E9"));
    EXPECT_EQ(u"<caf\u00E9>", Format(u"<%ls>", u"caf\u00E9"));
    EXPECT_EQ(u"<caf\u00E9>", Format(u"<%S>", "caf\xC3\xA9"));
    EXPECT_EQ(u"<caf\u00E9>", Format(u"<%hs>", "caf\xC3\xA9"));
    EXPECT_EQ(u"[  ab][ab  ][a]", Format(u"[%4s][%-4s][%.1s]", u"ab", u"ab", u"ab"));
    EXPECT_EQ(u"(null)", Format(u"%s", static_cast<const char16_t *>(nullptr)));
    EXPECT_EQ(u"x\U0001F600y", Format(u"x%sy", u"\U0001F600"));
}

TEST(WideFormat, NumberConversions)
{
    struct Row {
        std::u16string expected, actual;
    } rows[] = {
        {u"42 -7 +3", Format(u"%d %i %+d", 42, -7, 3)},
        {u"4294967295", Format(u"%u", 0xFFFFFFFFu)},
        {u"ff FF 00ABCDEF", Format(u"%x %X %08lX", 255u, 255u, static_cast<DWORD>(0xABCDEF))},
        {u"Unknown error 0x8004FFFF", Format(u"Unknown error 0x%0lX", static_cast<HRESULT>(0x8004FFFF))},
        {u"Unknown error 0x1", Format(u"Unknown error 0x%0lX", static_cast<HRESULT>(1))},
        {u"-2147483648", Format(u"%ld", static_cast<LONG>(INT32_MIN))},
        {u"9223372036854775807", Format(u"%lld", INT64_MAX)},
        {u"18446744073709551615", Format(u"%I64u", UINT64_MAX)},
        {u"   12|12   |0012", Format(u"%5d|%-5d|%04d", 12, 12, 12)},
        {u"  007", Format(u"%5.3d", 7)},
        {u"   42", Format(u"%*d", 5, 42)},
        {u"-1 65535", Format(u"%hd %hu", 0xFFFF, 0xFFFF)},
        {u"1.50 2.5e+00", Format(u"%.2f %.1e", 1.5, 2.5)},
        {u"100%", Format(u"%d%%", 100)},
    };
    for (const Row &row : rows) EXPECT_EQ(row.expected, row.actual);
}

TEST(WideFormat, CharacterConversions)
{
    EXPECT_EQ(u"[\u00E9][A][ z]", Format(u"[%c][%C][%2hc]", u'\u00E9', 'A', 'z'));
}

TEST(WideFormat, PointerAsUpperCaseHexOfPointerWidth)
{
    std::u16string text = Format(u"%p", reinterpret_cast<void *>(0xABC));
    EXPECT_EQ(2 * sizeof(void *), text.size());
    EXPECT_EQ(u"ABC", text.substr(text.size() - 3));
}

TEST(WideFormat, UnknownConversionIsShownAsWritten)
{
    EXPECT_EQ(u"a%yb", Format(u"a%yb"));
    EXPECT_EQ(u"end %", Format(u"end %"));
}

TEST(WideFormat, BoundedForms)
{
    char16_t buffer[6];
    EXPECT_EQ(-1, swprintf(buffer, 6, u"%s", u"abcdef"));
    EXPECT_EQ(std::u16string(u"abcde"), buffer) << "the ISO form cuts the text";
    EXPECT_EQ(5, swprintf(buffer, 6, u"%s", u"abcde"));

    EXPECT_EQ(-1, swprintf_s(buffer, u"%s", u"abcdef"));
    EXPECT_EQ(0, buffer[0]) << "the secure form leaves an empty buffer";
    EXPECT_EQ(3, swprintf_s(buffer, 6, u"%d", 123));

    EXPECT_EQ(-1, _snwprintf_s(buffer, _TRUNCATE, u"%s", u"abcdefgh"));
    EXPECT_EQ(std::u16string(u"abcde"), buffer);
    EXPECT_EQ(-1, _snwprintf_s(buffer, 6, 2, u"%s", u"abcd"));
    EXPECT_EQ(std::u16string(u"ab"), buffer);
    EXPECT_EQ(-1, _snwprintf_s(buffer, 6, 10, u"%s", u"abcdefgh"));
    EXPECT_EQ(0, buffer[0]);
    EXPECT_EQ(4, _snwprintf_s(buffer, 6, 10, u"%s", u"abcd"));
}

TEST(WideFormat, StreamsReceiveUtf8)
{
    FILE *stream = std::tmpfile();
    ASSERT_NE(nullptr, stream);
    const char16_t lone[] = {u'x', 0xD800, 0};
    int units = fwprintf(stream, u"\n%s LL %s", u"/p/caf\u00E9.so", lone);
    EXPECT_EQ(17, units) << "counted in UTF-16 units";
    std::rewind(stream);
    char bytes[64] = {};
    size_t n = std::fread(bytes, 1, sizeof bytes, stream);
    std::fclose(stream);
    EXPECT_EQ(std::string("\n/p/caf\xC3\xA9.so LL x\xEF\xBF\xBD"), std::string(bytes, n));
}

TEST(WideFormat, WprintfWritesToStandardOutput)
{
    testing::internal::CaptureStdout();
    wprintf(u"%s GPA", u"\u00E9");
    std::fflush(stdout);
    EXPECT_EQ("\xC3\xA9 GPA", testing::internal::GetCapturedStdout());
}

} // namespace
