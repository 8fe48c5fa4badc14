// Case mapping of UTF-16 units with the Unicode simple mappings of the C library's
// "C.UTF-8" locale. Surrogates are left alone: no simple mapping changes the plane of a
// character, and Windows also maps unit by unit.
#include <windows.h>

#include "platform_error.h"

#include <cwctype>
#include <locale.h>

namespace {

// Made once; ASCII-only mapping remains if no Unicode locale can be had.
locale_t UnicodeLocale()
{
    static const locale_t locale = [] {
        static constexpr const char *kNames[] = {"C.UTF-8", "C.utf8", "en_US.UTF-8"};
        for (const char *name : kNames)
            if (locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0))) return l;
        return static_cast<locale_t>(0);
    }();
    return locale;
}

bool IsSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDFFF; }

WCHAR MapUnit(WCHAR c, bool upper)
{
    if (IsSurrogate(c)) return c;
    locale_t locale = UnicodeLocale();
    if (!locale) {
        if (upper && c >= u'a' && c <= u'z') return static_cast<WCHAR>(c - u'a' + u'A');
        if (!upper && c >= u'A' && c <= u'Z') return static_cast<WCHAR>(c - u'A' + u'a');
        return c;
    }
    wint_t mapped = upper ? towupper_l(static_cast<wint_t>(c), locale) : towlower_l(static_cast<wint_t>(c), locale);
    // A mapping that would leave the basic plane cannot be stored in one unit.
    return mapped > 0xFFFF ? c : static_cast<WCHAR>(mapped);
}

DWORD MapBuffer(LPWSTR text, DWORD length, bool upper)
{
    if (!text) return 0;
    for (DWORD i = 0; i < length; ++i) text[i] = MapUnit(text[i], upper);
    return length;
}

LPWSTR MapString(LPWSTR text, bool upper)
{
    // A "pointer" with a zero high part carries one character in its low word.
    auto value = reinterpret_cast<ULONG_PTR>(text);
    if ((value >> 16) == 0) return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(MapUnit(static_cast<WCHAR>(value), upper)));
    for (LPWSTR p = text; *p; ++p) *p = MapUnit(*p, upper);
    return text;
}

int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

} // namespace

STDAPI_(DWORD) CharUpperBuffW(LPWSTR lpsz, DWORD cchLength) { return MapBuffer(lpsz, cchLength, true); }
STDAPI_(LPWSTR) CharUpperW(LPWSTR lpsz) { return MapString(lpsz, true); }
STDAPI_(DWORD) CharLowerBuffW(LPWSTR lpsz, DWORD cchLength) { return MapBuffer(lpsz, cchLength, false); }
STDAPI_(LPWSTR) CharLowerW(LPWSTR lpsz) { return MapString(lpsz, false); }

STDAPI_(int) lstrlenW(LPCWSTR lpString) { return lpString ? static_cast<int>(wcslen(lpString)) : 0; }

STDAPI_(int) lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2)
{
    if (!lpString1 || !lpString2) return Sign((lpString1 != nullptr) - (lpString2 != nullptr));
    return wcscmp(lpString1, lpString2);
}

// Compares the upper-case forms; a null string sorts before any other.
STDAPI_(int) lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2)
{
    if (!lpString1 || !lpString2) return Sign((lpString1 != nullptr) - (lpString2 != nullptr));
    for (;; ++lpString1, ++lpString2) {
        WCHAR a = MapUnit(*lpString1, true), b = MapUnit(*lpString2, true);
        if (a != b) return a < b ? -1 : 1;
        if (!a) return 0;
    }
}

STDAPI_(LPWSTR) lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength)
{
    if (!lpString1 || !lpString2 || iMaxLength <= 0) return nullptr;
    int i = 0;
    for (; i < iMaxLength - 1 && lpString2[i]; ++i) lpString1[i] = lpString2[i];
    lpString1[i] = 0;
    return lpString1;
}
