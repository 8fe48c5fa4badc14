#include "kit/platform.h"

#include "platform_under_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

template <class... Args> kit::WString Format(const WCHAR *format, Args... args)
{
    WCHAR buffer[256];
    int n = swprintf(buffer, 256, format, args...);
    EXPECT_GE(n, 0);
    return n < 0 ? kit::WString() : kit::WString(buffer, static_cast<size_t>(n));
}

TEST(WideFormat, StringConversions)
{
    SKIP_ON_WIN32("%s, %S and %hs in their Microsoft meanings; " "MinGW's C99 printf formats here, not the system's");
    EXPECT_EQ(OLESTR("<caf\u00E9>"), Format(OLESTR("<%s>"), OLESTR("caf\u00E9")));
    EXPECT_EQ(OLESTR("<caf\u00E9>"), Format(OLESTR("<%ls>"), OLESTR("caf\u00E9")));
    EXPECT_EQ(OLESTR("<caf\u00E9>"), Format(OLESTR("<%S>"), "caf\xC3\xA9"));
    EXPECT_EQ(OLESTR("<caf\u00E9>"), Format(OLESTR("<%hs>"), "caf\xC3\xA9"));
    EXPECT_EQ(OLESTR("[  ab][ab  ][a]"), Format(OLESTR("[%4s][%-4s][%.1s]"), OLESTR("ab"), OLESTR("ab"), OLESTR("ab")));
    EXPECT_EQ(OLESTR("(null)"), Format(OLESTR("%s"), static_cast<const WCHAR *>(nullptr)));
    EXPECT_EQ(OLESTR("x\U0001F600y"), Format(OLESTR("x%sy"), OLESTR("\U0001F600")));
}

TEST(WideFormat, NumberConversions)
{
    struct Row {
        kit::WString expected, actual;
    } rows[] = {
        {OLESTR("42 -7 +3"), Format(OLESTR("%d %i %+d"), 42, -7, 3)},
        {OLESTR("4294967295"), Format(OLESTR("%u"), 0xFFFFFFFFu)},
        {OLESTR("ff FF 00ABCDEF"), Format(OLESTR("%x %X %08lX"), 255u, 255u, static_cast<DWORD>(0xABCDEF))},
        {OLESTR("Unknown error 0x8004FFFF"), Format(OLESTR("Unknown error 0x%0lX"), static_cast<HRESULT>(0x8004FFFF))},
        {OLESTR("Unknown error 0x1"), Format(OLESTR("Unknown error 0x%0lX"), static_cast<HRESULT>(1))},
        {OLESTR("-2147483648"), Format(OLESTR("%ld"), static_cast<LONG>(INT32_MIN))},
        {OLESTR("9223372036854775807"), Format(OLESTR("%lld"), INT64_MAX)},
        {OLESTR("18446744073709551615"), Format(OLESTR("%I64u"), UINT64_MAX)},
        {OLESTR("   12|12   |0012"), Format(OLESTR("%5d|%-5d|%04d"), 12, 12, 12)},
        {OLESTR("  007"), Format(OLESTR("%5.3d"), 7)},
        {OLESTR("   42"), Format(OLESTR("%*d"), 5, 42)},
        {OLESTR("-1 65535"), Format(OLESTR("%hd %hu"), 0xFFFF, 0xFFFF)},
        {OLESTR("1.50 2.5e+00"), Format(OLESTR("%.2f %.1e"), 1.5, 2.5)},
        {OLESTR("100%"), Format(OLESTR("%d%%"), 100)},
    };
    for (const Row &row : rows) EXPECT_EQ(row.expected, row.actual);
}

TEST(WideFormat, CharacterConversions)
{
    EXPECT_EQ(OLESTR("[\u00E9][A][ z]"), Format(OLESTR("[%c][%C][%2hc]"), u'\u00E9', 'A', 'z'));
}

TEST(WideFormat, PointerAsUpperCaseHexOfPointerWidth)
{
    SKIP_ON_WIN32("MinGW's C99 printf formats here, not the system's");
    kit::WString text = Format(OLESTR("%p"), reinterpret_cast<void *>(0xABC));
    EXPECT_EQ(2 * sizeof(void *), text.size());
    EXPECT_EQ(OLESTR("ABC"), text.substr(text.size() - 3));
}

TEST(WideFormat, UnknownConversionIsShownAsWritten)
{
    SKIP_ON_WIN32("MinGW's C99 printf formats here, not the system's");
    EXPECT_EQ(OLESTR("a%yb"), Format(OLESTR("a%yb")));
    EXPECT_EQ(OLESTR("end %"), Format(OLESTR("end %")));
}

TEST(WideFormat, BoundedForms)
{
    SKIP_ON_WIN32("MinGW's C99 printf formats here, not the system's");
    WCHAR buffer[6];
    EXPECT_EQ(-1, swprintf(buffer, 6, OLESTR("%s"), OLESTR("abcdef")));
    EXPECT_EQ(kit::WString(OLESTR("abcde")), buffer) << "the ISO form cuts the text";
    EXPECT_EQ(5, swprintf(buffer, 6, OLESTR("%s"), OLESTR("abcde")));

    EXPECT_EQ(-1, swprintf_s(buffer, OLESTR("%s"), OLESTR("abcdef")));
    EXPECT_EQ(0, buffer[0]) << "the secure form leaves an empty buffer";
    EXPECT_EQ(3, swprintf_s(buffer, 6, OLESTR("%d"), 123));

    EXPECT_EQ(-1, _snwprintf_s(buffer, _TRUNCATE, OLESTR("%s"), OLESTR("abcdefgh")));
    EXPECT_EQ(kit::WString(OLESTR("abcde")), buffer);
    EXPECT_EQ(-1, _snwprintf_s(buffer, 6, 2, OLESTR("%s"), OLESTR("abcd")));
    EXPECT_EQ(kit::WString(OLESTR("ab")), buffer);
    EXPECT_EQ(-1, _snwprintf_s(buffer, 6, 10, OLESTR("%s"), OLESTR("abcdefgh")));
    EXPECT_EQ(0, buffer[0]);
    EXPECT_EQ(4, _snwprintf_s(buffer, 6, 10, OLESTR("%s"), OLESTR("abcd")));
}

TEST(WideFormat, StreamsReceiveUtf8)
{
    SKIP_ON_WIN32("streams take UTF-8");
    FILE *stream = std::tmpfile();
    ASSERT_NE(nullptr, stream);
    const WCHAR lone[] = {u'x', 0xD800, 0};
    int units = fwprintf(stream, OLESTR("\n%s LL %s"), OLESTR("/p/caf\u00E9.so"), lone);
    EXPECT_EQ(17, units) << "counted in UTF-16 units";
    std::rewind(stream);
    char bytes[64] = {};
    size_t n = std::fread(bytes, 1, sizeof bytes, stream);
    std::fclose(stream);
    EXPECT_EQ(std::string("\n/p/caf\xC3\xA9.so LL x\xEF\xBF\xBD"), std::string(bytes, n));
}

TEST(WideFormat, WprintfWritesToStandardOutput)
{
    SKIP_ON_WIN32("streams take UTF-8");
    testing::internal::CaptureStdout();
    wprintf(OLESTR("%s GPA"), OLESTR("\u00E9"));
    std::fflush(stdout);
    EXPECT_EQ("\xC3\xA9 GPA", testing::internal::GetCapturedStdout());
}

} // namespace
