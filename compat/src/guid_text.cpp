// GUID text in the registry form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} and the task allocator.
#include <windows.h>

#include <cstdlib>

namespace {

constexpr int kGuidTextLength = 38;

int HexValue(OLECHAR c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Reads `digits` hex digits at text[pos]; false when one of them is not a hex digit.
bool ReadHex(LPCOLESTR text, int pos, int digits, uint32_t &value)
{
    value = 0;
    for (int i = 0; i < digits; ++i) {
        int v = HexValue(text[pos + i]);
        if (v < 0) return false;
        value = (value << 4) | static_cast<uint32_t>(v);
    }
    return true;
}

bool ParseGuid(LPCOLESTR text, GUID &guid)
{
    for (int i = 0; i < kGuidTextLength; ++i)
        if (text[i] == 0) return false;
    if (text[kGuidTextLength] != 0) return false;
    if (text[0] != u'{' || text[9] != u'-' || text[14] != u'-' || text[19] != u'-' || text[24] != u'-' ||
        text[37] != u'}')
        return false;
    uint32_t v = 0;
    if (!ReadHex(text, 1, 8, v)) return false;
    guid.Data1 = v;
    if (!ReadHex(text, 10, 4, v)) return false;
    guid.Data2 = static_cast<uint16_t>(v);
    if (!ReadHex(text, 15, 4, v)) return false;
    guid.Data3 = static_cast<uint16_t>(v);
    static constexpr int kBytePositions[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, kBytePositions[i], 2, v)) return false;
        guid.Data4[i] = static_cast<uint8_t>(v);
    }
    return true;
}

void FormatGuid(REFGUID g, OLECHAR *out)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto put = [&out](uint32_t value, int digits) {
        for (int i = digits - 1; i >= 0; --i) *out++ = static_cast<OLECHAR>(kHex[(value >> (4 * i)) & 0xF]);
    };
    *out++ = u'{';
    put(g.Data1, 8);
    *out++ = u'-';
    put(g.Data2, 4);
    *out++ = u'-';
    put(g.Data3, 4);
    *out++ = u'-';
    put(g.Data4[0], 2);
    put(g.Data4[1], 2);
    *out++ = u'-';
    for (int i = 2; i < 8; ++i) put(g.Data4[i], 2);
    *out++ = u'}';
    *out = 0;
}

} // namespace

// Only the braced form is read; the other texts Windows takes are program identifiers, which
// this platform does not look up, so they fail as an unknown one does. A null text (but not
// an empty one) is GUID_NULL.
STDAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid)
{
    if (!pclsid) return E_INVALIDARG;
    if (!lpsz) {
        *pclsid = GUID_NULL;
        return S_OK;
    }
    GUID parsed;
    if (!ParseGuid(lpsz, parsed)) {
        *pclsid = GUID_NULL;
        return CO_E_CLASSSTRING;
    }
    *pclsid = parsed;
    return S_OK;
}

// The same text rules, but a malformed text is an invalid argument here, as on Windows.
STDAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid)
{
    HRESULT hr = CLSIDFromString(lpsz, lpiid);
    return hr == CO_E_CLASSSTRING ? E_INVALIDARG : hr;
}

STDAPI_(int) StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax)
{
    if (!lpsz || cchMax < kGuidTextLength + 1) return 0;
    FormatGuid(rguid, lpsz);
    return kGuidTextLength + 1;
}

STDAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR *lplpsz)
{
    if (!lplpsz) return E_INVALIDARG;
    *lplpsz = static_cast<LPOLESTR>(CoTaskMemAlloc((kGuidTextLength + 1) * sizeof(OLECHAR)));
    if (!*lplpsz) return E_OUTOFMEMORY;
    FormatGuid(rclsid, *lplpsz);
    return S_OK;
}

STDAPI StringFromIID(REFIID riid, LPOLESTR *lplpsz) { return StringFromCLSID(riid, lplpsz); }

STDAPI_(LPVOID) CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }
STDAPI_(LPVOID) CoTaskMemRealloc(LPVOID pv, SIZE_T cb) { return std::realloc(pv, cb ? cb : 1); }
STDAPI_(void) CoTaskMemFree(LPVOID pv) { std::free(pv); }
