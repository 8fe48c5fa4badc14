#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const GUID kSample = {0x64014770, 0x1173, 0x44C7, {0xBB, 0xD9, 0x14, 0x3B, 0x3B, 0x4E, 0xE5, 0x52}};

TEST(GuidText, FormatsBracedUpperCase)
{
    OLECHAR text[40];
    ASSERT_EQ(39, StringFromGUID2(kSample, text, 40));
    EXPECT_EQ(std::u16string(u"{64014770-1173-44C7-BBD9-143B3B4EE552}"), text);
    EXPECT_EQ(0, StringFromGUID2(kSample, text, 38)) << "no room for the terminator";

    LPOLESTR allocated = nullptr;
    ASSERT_EQ(S_OK, StringFromCLSID(kSample, &allocated));
    EXPECT_EQ(std::u16string(text), allocated);
    CoTaskMemFree(allocated);
}

TEST(GuidText, AcceptsBothCasesAndRoundTrips)
{
    for (const char16_t *text : {u"{64014770-1173-44C7-BBD9-143B3B4EE552}", u"{64014770-1173-44c7-bbd9-143b3b4ee552}",
                                 u"{64014770-1173-44c7-BBD9-143b3b4EE552}"}) {
        CLSID parsed{};
        EXPECT_EQ(S_OK, CLSIDFromString(text, &parsed)) << std::u16string(text).size();
        EXPECT_TRUE(IsEqualGUID(kSample, parsed));
    }
    GUID all = {0xFFFFFFFF, 0xFFFF, 0x0000, {0x00, 0xFF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}};
    OLECHAR text[40];
    StringFromGUID2(all, text, 40);
    GUID back{};
    ASSERT_EQ(S_OK, CLSIDFromString(text, &back));
    EXPECT_TRUE(IsEqualGUID(all, back));
}

TEST(GuidText, RejectsEverythingButTheBracedForm)
{
    const char16_t *rejected[] = {
        u"64014770-1173-44C7-BBD9-143B3B4EE552",     // no braces
        u"{64014770-1173-44C7-BBD9-143B3B4EE552",    // no closing brace
        u"{64014770-1173-44C7-BBD9-143B3B4EE55}",    // one digit short
        u"{64014770-1173-44C7-BBD9-143B3B4EE5522}",  // one digit long
        u"{6401477G-1173-44C7-BBD9-143B3B4EE552}",   // not a hex digit
        u"{64014770-1173-44C7-BBD9-143B3B4EE552}x",  // trailing text
        u"{64014770-1173-44C7-BBD9143B-3B4EE552}",   // hyphen in the wrong place
        u"{64014770 1173 44C7 BBD9 143B3B4EE552}",   // no hyphens
        u"(64014770-1173-44C7-BBD9-143B3B4EE552)",   // other brackets
        u"",
        u"ZRPB.Registration",                          // a program identifier
    };
    for (const char16_t *text : rejected) {
        CLSID parsed = kSample;
        EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString(text, &parsed)) << std::u16string(text).size();
        EXPECT_TRUE(IsEqualGUID(GUID_NULL, parsed));
    }
}

TEST(GuidText, NullTextAndNullResult)
{
    CLSID parsed = kSample;
    EXPECT_EQ(S_OK, CLSIDFromString(nullptr, &parsed));
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, parsed));
    EXPECT_EQ(E_INVALIDARG, CLSIDFromString(u"{64014770-1173-44C7-BBD9-143B3B4EE552}", nullptr));
    IID iid{};
    EXPECT_EQ(E_INVALIDARG, IIDFromString(u"not a guid", &iid));
}

} // namespace
