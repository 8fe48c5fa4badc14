// MultiByteToWideChar and WideCharToMultiByte. Every code page this platform knows is UTF-8.
// With flags 0 nothing is rejected: each ill-formed piece becomes U+FFFD (EF BF BD in UTF-8).
// The output is measured and written in one pass, so a zero output size asks for the size.
#include <windows.h>

#include "platform_error.h"
#include "utf.h"

#include <climits>
#include <cstring>

namespace {

using wincompat::CodeStep;
using wincompat::FailWith;

bool IsKnownCodePage(UINT codePage)
{
    static constexpr UINT kCodePages[] = {CP_ACP, CP_OEMCP, CP_MACCP, CP_THREAD_ACP, CP_UTF8};
    for (UINT known : kCodePages)
        if (known == codePage) return true;
    return false;
}

// The flags each side accepts: UTF-8 takes only the error flag, the ANSI pages a few more,
// which change nothing when the page is UTF-8.
constexpr DWORD kMultiByteUtf8Flags = MB_ERR_INVALID_CHARS;
constexpr DWORD kMultiByteAnsiFlags = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
constexpr DWORD kWideUtf8Flags = WC_ERR_INVALID_CHARS;
constexpr DWORD kWideAnsiFlags =
    WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_ERR_INVALID_CHARS | WC_NO_BEST_FIT_CHARS;

// Collects output units up to the capacity and counts all of them; capacity 0 only counts.
template <class Unit> class Output {
public:
    Output(Unit *buffer, int capacity) : m_buffer(buffer), m_capacity(capacity) {}

    bool Put(const Unit *units, size_t n)
    {
        if (static_cast<size_t>(INT_MAX - m_count) < n) return false;
        if (m_capacity > 0) {
            if (static_cast<size_t>(m_capacity - m_count) < n) return false;
            std::memcpy(m_buffer + m_count, units, n * sizeof(Unit));
        }
        m_count += static_cast<int>(n);
        return true;
    }
    int Count() const { return m_count; }

private:
    Unit *m_buffer;
    int m_capacity;
    int m_count = 0;
};

} // namespace

STDAPI_(int) MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                 LPWSTR lpWideCharStr, int cchWideChar)
{
    if (!IsKnownCodePage(CodePage)) return FailWith(ERROR_INVALID_PARAMETER);
    DWORD allowed = CodePage == CP_UTF8 ? kMultiByteUtf8Flags : kMultiByteAnsiFlags;
    if (dwFlags & ~allowed) return FailWith(ERROR_INVALID_FLAGS);
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr))
        return FailWith(ERROR_INVALID_PARAMETER);

    // A count of -1 takes the text up to and including its NUL, which is converted with it.
    size_t length = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    const auto *bytes = reinterpret_cast<const unsigned char *>(lpMultiByteStr);
    Output<WCHAR> out(lpWideCharStr, cchWideChar);
    char16_t units[2];
    for (size_t i = 0; i < length;) {
        CodeStep step = wincompat::DecodeUtf8(bytes + i, length - i);
        if (!step.valid && (dwFlags & MB_ERR_INVALID_CHARS)) return FailWith(ERROR_NO_UNICODE_TRANSLATION);
        if (!out.Put(units, static_cast<size_t>(wincompat::EncodeUtf16(step.code, units) - units)))
            return FailWith(ERROR_INSUFFICIENT_BUFFER);
        i += step.length;
    }
    return out.Count();
}

STDAPI_(int) WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                                 LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar)
{
    if (!IsKnownCodePage(CodePage)) return FailWith(ERROR_INVALID_PARAMETER);
    bool utf8 = CodePage == CP_UTF8;
    if (dwFlags & ~(utf8 ? kWideUtf8Flags : kWideAnsiFlags)) return FailWith(ERROR_INVALID_FLAGS);
    // UTF-8 can encode everything, so Windows refuses a default character for it.
    if (utf8 && (lpDefaultChar || lpUsedDefaultChar)) return FailWith(ERROR_INVALID_PARAMETER);
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr))
        return FailWith(ERROR_INVALID_PARAMETER);

    size_t length = cchWideChar == -1 ? wcslen(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
    if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
    Output<char> out(lpMultiByteStr, cbMultiByte);
    char bytes[4];
    for (size_t i = 0; i < length;) {
        CodeStep step = wincompat::DecodeUtf16(lpWideCharStr + i, length - i);
        i += step.length;
        if (!step.valid && (dwFlags & WC_ERR_INVALID_CHARS)) return FailWith(ERROR_NO_UNICODE_TRANSLATION);
        bool put;
        if (!step.valid && lpDefaultChar) {
            // On an ANSI page a lone surrogate is what the caller's default character stands for.
            if (lpUsedDefaultChar) *lpUsedDefaultChar = TRUE;
            put = out.Put(lpDefaultChar, 1);
        } else {
            put = out.Put(bytes, static_cast<size_t>(wincompat::EncodeUtf8(step.code, bytes) - bytes));
        }
        if (!put) return FailWith(ERROR_INSUFFICIENT_BUFFER);
    }
    return out.Count();
}

STDAPI_(UINT) GetACP() { return CP_UTF8; }
STDAPI_(UINT) GetOEMCP() { return CP_UTF8; }
