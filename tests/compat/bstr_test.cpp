#include "kit/platform.h"

#include "platform_under_test.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

uint32_t Prefix(BSTR s)
{
    uint32_t prefix;
    std::memcpy(&prefix, reinterpret_cast<const char *>(s) - sizeof prefix, sizeof prefix);
    return prefix;
}

TEST(Bstr, LengthPrefixInBytesAndTerminator)
{
    BSTR s = SysAllocString(OLESTR("abc"));
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(6u, Prefix(s));
    EXPECT_EQ(3u, SysStringLen(s));
    EXPECT_EQ(6u, SysStringByteLen(s));
    EXPECT_EQ(0, s[3]);
    SysFreeString(s);

    EXPECT_EQ(nullptr, SysAllocString(nullptr));
    EXPECT_EQ(0u, SysStringLen(nullptr));
    SysFreeString(nullptr);
}

TEST(Bstr, EmbeddedNulsCountInTheLength)
{
    const OLECHAR text[] = {u'a', 0, u'b', 0, u'c'};
    BSTR s = SysAllocStringLen(text, 5);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(5u, SysStringLen(s));
    EXPECT_EQ(0, std::memcmp(text, s, sizeof text));
    EXPECT_EQ(0, s[5]);

    // A copy made through the prefix keeps the whole text.
    BSTR copy = SysAllocStringLen(s, SysStringLen(s));
    EXPECT_EQ(5u, SysStringLen(copy));
    EXPECT_EQ(0, std::memcmp(s, copy, 5 * sizeof(OLECHAR)));
    SysFreeString(copy);
    SysFreeString(s);
}

TEST(Bstr, WithoutSourceTheTextIsZeroed)
{
    BSTR s = SysAllocStringLen(nullptr, 8);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(8u, SysStringLen(s));
    for (UINT i = 0; i <= 8; ++i) EXPECT_EQ(0, s[i]) << i;
    SysFreeString(s);

    BSTR empty = SysAllocStringLen(nullptr, 0);
    ASSERT_NE(nullptr, empty) << "an empty BSTR is not a null one";
    EXPECT_EQ(0u, SysStringLen(empty));
    SysFreeString(empty);
}

TEST(Bstr, ByteLengthMayBeOdd)
{
    BSTR s = SysAllocStringByteLen("abc", 3);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(3u, SysStringByteLen(s));
    EXPECT_EQ(1u, SysStringLen(s));
    EXPECT_EQ(0, std::memcmp("abc\0\0", s, 5));
    SysFreeString(s);
}

TEST(Bstr, ReallocationMayTakeItsOwnText)
{
    BSTR s = SysAllocString(OLESTR("hello world"));
    ASSERT_TRUE(SysReAllocString(&s, s + 6));
    EXPECT_EQ(kit::WString(OLESTR("world")), kit::WString(s, SysStringLen(s)));
    ASSERT_TRUE(SysReAllocStringLen(&s, s, 3));
    EXPECT_EQ(kit::WString(OLESTR("wor")), kit::WString(s, SysStringLen(s)));
    SysFreeString(s);
}

TEST(Bstr, ImpossibleLengthsFail)
{
    EXPECT_EQ(nullptr, SysAllocStringLen(nullptr, 0xFFFFFFF0u));
    EXPECT_EQ(nullptr, SysAllocStringByteLen(nullptr, 0xFFFFFFFEu));
}

struct CountingUnknown : IUnknown {
    ULONG references = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
};

TEST(Variant, ClearReleasesWhatItOwns)
{
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(VT_EMPTY, v.vt);

    CountingUnknown object;
    object.AddRef();
    v.vt = VT_UNKNOWN;
    v.punkVal = &object;
    EXPECT_EQ(S_OK, VariantClear(&v));
    EXPECT_EQ(1u, object.references);
    EXPECT_EQ(VT_EMPTY, v.vt);

    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(OLESTR("owned by the variant"));  // a leak here shows in the sanitizer build
    EXPECT_EQ(S_OK, VariantClear(&v));
    EXPECT_EQ(VT_EMPTY, v.vt);

    // A reference owns nothing.
    LONG value = 5;
    v.vt = VT_I4 | VT_BYREF;
    v.plVal = &value;
    EXPECT_EQ(S_OK, VariantClear(&v));

    v.vt = 0x0FFF;
    EXPECT_EQ(DISP_E_BADVARTYPE, VariantClear(&v));
}

TEST(TypeLibrary, NoneCanBeLoaded)
{
    ITypeLib *library = reinterpret_cast<ITypeLib *>(1);
    EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, LoadRegTypeLib(GUID_NULL, 1, 0, 0, &library));
    EXPECT_EQ(nullptr, library);
    library = reinterpret_cast<ITypeLib *>(1);
    EXPECT_EQ(TYPE_E_CANTLOADLIBRARY, LoadTypeLibEx(OLESTR("x.tlb"), REGKIND_NONE, &library));
    EXPECT_EQ(nullptr, library);
    if (!UnderWine()) { EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, UnRegisterTypeLib(GUID_NULL, 1, 0, 0, SYS_WIN32)); } // Wine: E_INVALIDARG
}

} // namespace
