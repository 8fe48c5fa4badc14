#include "kit/platform.h"

#include "platform_under_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const GUID kSample = {0x64014770, 0x1173, 0x44C7, {0xBB, 0xD9, 0x14, 0x3B, 0x3B, 0x4E, 0xE5, 0x52}};

TEST(GuidText, FormatsBracedUpperCase)
{
    OLECHAR text[40];
    ASSERT_EQ(39, StringFromGUID2(kSample, text, 40));
    EXPECT_EQ(kit::WString(OLESTR("{64014770-1173-44C7-BBD9-143B3B4EE552}")), text);
    EXPECT_EQ(0, StringFromGUID2(kSample, text, 38)) << "no room for the terminator";

    LPOLESTR allocated = nullptr;
    ASSERT_EQ(S_OK, StringFromCLSID(kSample, &allocated));
    EXPECT_EQ(kit::WString(text), allocated);
    CoTaskMemFree(allocated);
}

TEST(GuidText, AcceptsBothCasesAndRoundTrips)
{
    for (const WCHAR *text : {OLESTR("{64014770-1173-44C7-BBD9-143B3B4EE552}"), OLESTR("{64014770-1173-44c7-bbd9-143b3b4ee552}"),
                                 OLESTR("{64014770-1173-44c7-BBD9-143b3b4EE552}")}) {
        CLSID parsed{};
        EXPECT_EQ(S_OK, CLSIDFromString(text, &parsed)) << kit::WString(text).size();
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
    const WCHAR *rejected[] = {
        OLESTR("64014770-1173-44C7-BBD9-143B3B4EE552"),     // no braces
        OLESTR("{64014770-1173-44C7-BBD9-143B3B4EE552"),    // no closing brace
        OLESTR("{64014770-1173-44C7-BBD9-143B3B4EE55}"),    // one digit short
        OLESTR("{64014770-1173-44C7-BBD9-143B3B4EE5522}"),  // one digit long
        OLESTR("{6401477G-1173-44C7-BBD9-143B3B4EE552}"),   // not a hex digit
        OLESTR("{64014770-1173-44C7-BBD9-143B3B4EE552}x"),  // trailing text
        OLESTR("{64014770-1173-44C7-BBD9143B-3B4EE552}"),   // hyphen in the wrong place
        OLESTR("{64014770 1173 44C7 BBD9 143B3B4EE552}"),   // no hyphens
        OLESTR("(64014770-1173-44C7-BBD9-143B3B4EE552)"),   // other brackets
        OLESTR(""),
        OLESTR("ZRPB.Registration"),                          // a program identifier
    };
    for (const WCHAR *text : rejected) {
        CLSID parsed = kSample;
        EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString(text, &parsed)) << kit::WString(text).size();
        if (!UnderWine()) { EXPECT_TRUE(IsEqualGUID(GUID_NULL, parsed)); } // Wine leaves part of it filled in
    }
}

TEST(GuidText, NullTextAndNullResult)
{
    CLSID parsed = kSample;
    EXPECT_EQ(S_OK, CLSIDFromString(nullptr, &parsed));
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, parsed));
    EXPECT_EQ(E_INVALIDARG, CLSIDFromString(OLESTR("{64014770-1173-44C7-BBD9-143B3B4EE552}"), nullptr));
    IID iid{};
    EXPECT_EQ(E_INVALIDARG, IIDFromString(OLESTR("not a guid"), &iid));
}

} // namespace
