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
