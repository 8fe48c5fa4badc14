// BSTR: a 32-bit byte length, the text, then one NUL unit. The length prefix lets a BSTR
// carry embedded NULs, so every size here comes from the prefix, never from the text.
#include <windows.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kPrefixBytes = sizeof(uint32_t);
constexpr size_t kTerminatorBytes = sizeof(OLECHAR);

uint32_t *PrefixOf(BSTR s) { return reinterpret_cast<uint32_t *>(reinterpret_cast<char *>(s) - kPrefixBytes); }

// Allocates room for `bytes` of text; the text and its terminator start zeroed so that a
// string allocated without a source holds NULs, never stale memory.
BSTR AllocateBytes(const void *source, UINT bytes)
{
    if (bytes > UINT32_MAX - kPrefixBytes - 2 * kTerminatorBytes) return nullptr;
    // An odd byte length still ends in a whole NUL unit.
    size_t total = kPrefixBytes + bytes + 2 * kTerminatorBytes;
    auto *block = static_cast<char *>(std::calloc(1, total));
    if (!block) return nullptr;
    uint32_t prefix = bytes;
    std::memcpy(block, &prefix, kPrefixBytes);
    if (source) std::memcpy(block + kPrefixBytes, source, bytes);
    return reinterpret_cast<BSTR>(block + kPrefixBytes);
}

BSTR AllocateUnits(const OLECHAR *source, UINT units)
{
    if (units > (UINT32_MAX - kPrefixBytes) / sizeof(OLECHAR)) return nullptr;
    return AllocateBytes(source, static_cast<UINT>(units * sizeof(OLECHAR)));
}

UINT UnitCount(const OLECHAR *s)
{
    size_t n = 0;
    while (s[n]) ++n;
    return n > UINT_MAX / sizeof(OLECHAR) ? UINT_MAX : static_cast<UINT>(n);
}

} // namespace

STDAPI_(BSTR) SysAllocString(const OLECHAR *psz)
{
    if (!psz) return nullptr;
    return AllocateUnits(psz, UnitCount(psz));
}

STDAPI_(BSTR) SysAllocStringLen(const OLECHAR *strIn, UINT ui) { return AllocateUnits(strIn, ui); }

STDAPI_(BSTR) SysAllocStringByteLen(LPCSTR psz, UINT len) { return AllocateBytes(psz, len); }

// The new string is made before the old one goes, since the source may lie inside it.
STDAPI_(INT) SysReAllocStringLen(BSTR *pbstr, const OLECHAR *psz, UINT len)
{
    if (!pbstr) return FALSE;
    BSTR copy = AllocateUnits(psz, len);
    if (!copy) return FALSE;
    SysFreeString(*pbstr);
    *pbstr = copy;
    return TRUE;
}

STDAPI_(INT) SysReAllocString(BSTR *pbstr, const OLECHAR *psz)
{
    if (!pbstr) return FALSE;
    if (!psz) {
        SysFreeString(*pbstr);
        *pbstr = nullptr;
        return TRUE;
    }
    return SysReAllocStringLen(pbstr, psz, UnitCount(psz));
}

STDAPI_(void) SysFreeString(BSTR bstrString)
{
    if (bstrString) std::free(PrefixOf(bstrString));
}

STDAPI_(UINT) SysStringByteLen(BSTR bstr) { return bstr ? *PrefixOf(bstr) : 0; }

STDAPI_(UINT) SysStringLen(BSTR pbstr) { return pbstr ? *PrefixOf(pbstr) / sizeof(OLECHAR) : 0; }
