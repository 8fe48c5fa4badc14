// kit's conversions: they convert what the system converts, and raise what it refuses as
// CAtlException, where the store's CStringManager, on the same core, gives the empty text.
#include "kit/text_conversion.h"

#include <gtest/gtest.h>

namespace {

// No system knows it: every conversion in it fails.
constexpr UINT kUnknownCodePage = 12345;

TEST(TextConversion, ConvertsTextOutsideAsciiBothWays)
{
    const kit::WString wide = OLESTR("caf\x00E9 \x4E2D");
    const std::string utf8 = "caf\xC3\xA9 \xE4\xB8\xAD";
    EXPECT_EQ(kit::ToUtf8(wide), utf8);
    EXPECT_EQ(kit::FromUtf8(utf8), wide);
    EXPECT_EQ(kit::ToUtf8(kit::WString()), "");
    EXPECT_EQ(kit::FromUtf8(std::string()), kit::WString());
}

TEST(TextConversion, RaisesWhatTheSystemRefuses)
{
    const auto raised = [](auto convert) {
        try {
            convert();
        } catch (const CAtlException &e) {
            return e.code();
        }
        return S_OK;
    };
    const HRESULT refused = HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
    EXPECT_EQ(raised([] { kit::ToMultiByte(OLESTR("abc"), 3, kUnknownCodePage); }), refused);
    EXPECT_EQ(raised([] { kit::FromMultiByte("abc", 3, kUnknownCodePage); }), refused);
    // Empty text needs no conversion, so nothing can be refused.
    EXPECT_EQ(raised([] { kit::ToMultiByte(OLESTR(""), 0, kUnknownCodePage); }), S_OK);
}

} // namespace

namespace {

TEST(Utf8Check, FindsTheFirstByteOfEveryKindOfMalformedSequence)
{
    const struct {
        const char *what;
        std::string text;
        size_t bad; // npos: well-formed
    } cases[] = {
        {"ASCII", "plain", std::string::npos},
        {"two, three and four bytes", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", std::string::npos},
        {"the last code point", "a\xF4\x8F\xBF\xBF", std::string::npos},
        {"a Latin-1 byte", "a\xE9" "b", 1},
        {"a stray continuation byte", "ab\x80", 2},
        {"an overlong two-byte form", "\xC0\xAF", 0},
        {"an overlong three-byte form", "x\xE0\x80\xAF", 1},
        {"an overlong four-byte form", "\xF0\x80\x80\xAF", 0},
        {"an encoded surrogate", "ok\xED\xA0\x80", 2},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"a byte above F4", "\xF5\x80\x80\x80", 0},
        {"FF", "\xFF", 0},
        {"cut off", "abc\xE4\xB8", 3},
        {"a continuation byte missing in the middle", "\xE4" "a\xAD", 0},
    };
    for (const auto &c : cases) {
        const size_t expected = c.bad == std::string::npos ? c.text.size() : c.bad;
        EXPECT_EQ(kit::FirstInvalidUtf8(c.text), expected) << c.what;
    }
}

} // namespace
