#include "collections/key_or_index.h"

#include "collections/bstr_text.h"

#include <cmath>
#include <limits>

namespace collections {

namespace {

// A script's number; only whole numbers are positions.
HRESULT IndexFromNumber(double number, LONG &index) noexcept
{
    // LONG, not the C library's long, which is wider on 64-bit posix.
    constexpr double lowest = std::numeric_limits<LONG>::min();
    constexpr double highest = std::numeric_limits<LONG>::max();
    if (!(number >= lowest && number <= highest) || std::floor(number) != number) return DISP_E_TYPEMISMATCH;
    index = static_cast<LONG>(number);
    return S_OK;
}

} // namespace

HRESULT ReadKeyOrIndex(const VARIANT &argument, KeyOrIndex &read)
{
    const VARIANT *value = &argument;
    // A variable passed by reference; engines nest at most once, but a loop costs nothing.
    while (V_VT(value) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(value)) value = V_VARIANTREF(value);
    read = KeyOrIndex();
    switch (V_VT(value)) {
    case VT_BSTR:
        read.isKey = true;
        read.key = TextOf(V_BSTR(value));
        return S_OK;
    case VT_BYREF | VT_BSTR:
        read.isKey = true;
        read.key = TextOf(*V_BSTRREF(value));
        return S_OK;
    case VT_I2:
        read.index = V_I2(value);
        return S_OK;
    case VT_BYREF | VT_I2:
        read.index = *V_I2REF(value);
        return S_OK;
    case VT_I4:
        read.index = V_I4(value);
        return S_OK;
    case VT_BYREF | VT_I4:
        read.index = *V_I4REF(value);
        return S_OK;
    case VT_UI1:
        read.index = V_UI1(value);
        return S_OK;
    case VT_R8:
        return IndexFromNumber(V_R8(value), read.index);
    case VT_BYREF | VT_R8:
        return IndexFromNumber(*V_R8REF(value), read.index);
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

} // namespace collections
