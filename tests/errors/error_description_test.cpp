#include "error_texts/error_codes.h"
#include "errors/error_description.h"

#include <gtest/gtest.h>

namespace {

kit::WString W(const char16_t *text) { return kit::WString(text, text + std::char_traits<char16_t>::length(text)); }

struct DescriptionCase {
    HRESULT code;
    const char16_t *text;
};

const DescriptionCase kDefaultTexts[] = {
    {static_cast<HRESULT>(0x80040001), u"ZR: Element was not found."},
    {static_cast<HRESULT>(0x80040002), u"ZR: Specified element does already exist."},
    {static_cast<HRESULT>(0x80040003), u"ZR: Cannot seek in stream!"},
    {static_cast<HRESULT>(0x80040004), u"ZR: Operation timed out."},
    {static_cast<HRESULT>(0x80040005), u"ZR: Container is empty, so no item can be fetched."},
    {static_cast<HRESULT>(0x80040006), u"ZR: The value is out of range."},
    {static_cast<HRESULT>(0x8004FFFF), u"ZR: Catastraphic Failure - you better reboot your computer ;)"},
    // Codes that are not the module's own have no text.
    {S_OK, u""},
    {S_FALSE, u""},
    {E_FAIL, u""},
    {static_cast<HRESULT>(0x80040007), u""},
    {static_cast<HRESULT>(0x00040001), u""},
};

TEST(DefaultErrorDescriptions, GiveTheTableTextsExactlyAndNothingForOtherCodes)
{
    const IComErrorDescription &descriptions = DefaultComErrorDescriptions();
    for (const DescriptionCase &c : kDefaultTexts)
        EXPECT_EQ(descriptions.GetErrorDescription(c.code), W(c.text)) << std::hex << "code 0x" << c.code;
}

TEST(DefaultErrorDescriptions, TableIsInCodeOrderAndAllFailures)
{
    for (size_t i = 0; i < g_errorDescriptionCount; ++i) {
        EXPECT_TRUE(FAILED(g_errorDescriptionTable[i].code));
        EXPECT_EQ(HRESULT_FACILITY(g_errorDescriptionTable[i].code), FACILITY_ITF);
        if (i > 0) {
            EXPECT_LT(g_errorDescriptionTable[i - 1].code, g_errorDescriptionTable[i].code);
        }
    }
}

class TwoTextContainer : public CComErrorDescriptionContainer {
public:
    TwoTextContainer()
    {
        SetErrorDescription(E_FAIL, W(u"first"));
        SetErrorDescription(E_POINTER, W(u"pointer"));
        SetErrorDescription(E_FAIL, W(u"replaced"));
    }
};

TEST(ErrorDescriptionContainer, AddingAPresentCodeReplacesItsText)
{
    TwoTextContainer container;
    EXPECT_EQ(container.GetErrorDescription(E_FAIL), W(u"replaced"));
    EXPECT_EQ(container.GetErrorDescription(E_POINTER), W(u"pointer"));
    EXPECT_EQ(container.GetErrorDescription(E_INVALIDARG), W(u""));
}

} // namespace
