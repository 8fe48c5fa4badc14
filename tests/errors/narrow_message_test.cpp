#include "errors/narrow_message.h"

#include <gtest/gtest.h>

namespace {

kit::WString W(const char16_t *text) { return kit::WString(text, text + std::char_traits<char16_t>::length(text)); }

TEST(ToThreadAnsi, ConvertsAsciiAndLongTexts)
{
    EXPECT_EQ(ToThreadAnsi(W(u"Unknown error 0x1")), "Unknown error 0x1");
    EXPECT_EQ(ToThreadAnsi(kit::WString()), "");
    kit::WString longText(5000, u'a');
    EXPECT_EQ(ToThreadAnsi(longText), std::string(5000, 'a'));
}

} // namespace
