#include "error_texts/error_message.h"

#include <gtest/gtest.h>

namespace {

ErrorText W(const char16_t *text) { return ErrorText(text, text + std::char_traits<char16_t>::length(text)); }

struct SystemTextCase {
    const char16_t *systemText; // null: the system gave none
    const char16_t *message;
};

TEST(MessageFromSystemText, TrimsOneLineEndOrFallsBackToUnknown)
{
    const HRESULT code = static_cast<HRESULT>(0x80070005);
    const SystemTextCase cases[] = {
        {u"Access denied.\r\n", u"Access denied."},
        {u"Access denied.\n", u"Access denied."},
        {u"Two lines\r\nsecond.\r\n", u"Two lines\r\nsecond."},
        {u"Only the last one\n\n", u"Only the last one\n"},
        {u"x\n", u"x"},
        {u"\r\n", u""},
        // Not ending in a line feed, one unit, empty or absent: not used.
        {u"Access denied.", u"Unknown error 0x80070005"},
        {u"Access denied.\r", u"Unknown error 0x80070005"},
        {u"\n", u"Unknown error 0x80070005"},
        {u"", u"Unknown error 0x80070005"},
        {nullptr, u"Unknown error 0x80070005"},
    };
    for (const SystemTextCase &c : cases) {
        ErrorText input = c.systemText ? W(c.systemText) : ErrorText();
        EXPECT_EQ(MessageFromSystemText(code, c.systemText ? input.c_str() : nullptr), W(c.message))
            << "case " << (&c - cases);
    }
}

TEST(UnknownErrorMessage, IsUpperCaseHexWithoutLeadingZeros)
{
    EXPECT_EQ(UnknownErrorMessage(static_cast<HRESULT>(0x8004FFFF)), W(u"Unknown error 0x8004FFFF"));
    EXPECT_EQ(UnknownErrorMessage(1), W(u"Unknown error 0x1"));
    EXPECT_EQ(UnknownErrorMessage(0), W(u"Unknown error 0x0"));
    EXPECT_EQ(UnknownErrorMessage(static_cast<HRESULT>(0xFFFFFFFF)), W(u"Unknown error 0xFFFFFFFF"));
    EXPECT_LT(UnknownErrorMessage(static_cast<HRESULT>(0xFFFFFFFF)).size() + 1, 32u);
}

TEST(FormatErrorMessage, CodeWithoutSystemTextIsUnknown)
{
    // The module's own codes are not in the system's table.
    EXPECT_EQ(FormatErrorMessage(static_cast<HRESULT>(0x8004FFFF)), W(u"Unknown error 0x8004FFFF"));
    EXPECT_EQ(FormatErrorMessage(static_cast<HRESULT>(0x80040006)), W(u"Unknown error 0x80040006"));
}

TEST(FormatErrorMessage, SystemTextComesWithoutItsLineEnd)
{
    // ERROR_ACCESS_DENIED as a message number: every system table has a text for it.
    ErrorText message = FormatErrorMessage(ERROR_ACCESS_DENIED);
    ASSERT_FALSE(message.empty());
    EXPECT_NE(message, W(u"Unknown error 0x5"));
    EXPECT_NE(message.back(), u'\n');
    EXPECT_NE(message.back(), u'\r');
}

} // namespace
