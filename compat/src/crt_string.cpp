// C run-time string functions on UTF-16 text, with the Microsoft C run-time's results.
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

WCHAR FoldAscii(WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c - u'A' + u'a') : c; }

bool IsSpace(WCHAR c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Decimal text to a number clamped to [low, high]; errno ERANGE when it had to clamp.
LONGLONG ParseDecimal(const WCHAR *text, LONGLONG low, LONGLONG high)
{
    if (!text) {
        errno = EINVAL;
        return 0;
    }
    while (IsSpace(*text)) ++text;
    bool negative = false;
    if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
    // Accumulated as a magnitude, which may reach one past `high` for the negative end.
    ULONGLONG limit = negative ? static_cast<ULONGLONG>(-(low + 1)) + 1 : static_cast<ULONGLONG>(high);
    ULONGLONG value = 0;
    bool overflow = false;
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        unsigned digit = static_cast<unsigned>(*text - u'0');
        if (overflow || value > (limit - digit) / 10) {
            overflow = true;
            continue;
        }
        value = value * 10 + digit;
    }
    if (overflow) {
        errno = ERANGE;
        return negative ? low : high;
    }
    return negative ? static_cast<LONGLONG>(0 - value) : static_cast<LONGLONG>(value);
}

} // namespace

STDAPI_(int) _wcsicmp(const WCHAR *string1, const WCHAR *string2)
{
    if (!string1 || !string2) {
        errno = EINVAL;
        return INT_MAX;
    }
    for (;; ++string1, ++string2) {
        WCHAR a = FoldAscii(*string1), b = FoldAscii(*string2);
        if (a != b || !a) return static_cast<int>(a) - static_cast<int>(b);
    }
}

STDAPI_(int) _wcsnicmp(const WCHAR *string1, const WCHAR *string2, size_t count)
{
    if (count == 0) return 0;
    if (!string1 || !string2) {
        errno = EINVAL;
        return INT_MAX;
    }
    for (; count; --count, ++string1, ++string2) {
        WCHAR a = FoldAscii(*string1), b = FoldAscii(*string2);
        if (a != b || !a) return static_cast<int>(a) - static_cast<int>(b);
    }
    return 0;
}

STDAPI_(LONG) _wtol(const WCHAR *str) { return static_cast<LONG>(ParseDecimal(str, INT32_MIN, INT32_MAX)); }

STDAPI_(int) _wtoi(const WCHAR *str) { return static_cast<int>(ParseDecimal(str, INT_MIN, INT_MAX)); }

STDAPI_(LONGLONG) _wtoi64(const WCHAR *str) { return ParseDecimal(str, INT64_MIN, INT64_MAX); }

STDAPI_(errno_t) wcscpy_s(WCHAR *dest, size_t destsz, const WCHAR *src)
{
    if (!dest || destsz == 0) return EINVAL;
    if (!src) {
        dest[0] = 0;
        return EINVAL;
    }
    size_t length = wcsnlen(src, destsz);
    if (length == destsz) {
        dest[0] = 0;
        return ERANGE;
    }
    wmemmove(dest, src, length + 1);
    return 0;
}

STDAPI_(errno_t) wcsncpy_s(WCHAR *dest, size_t destsz, const WCHAR *src, size_t count)
{
    if (!dest || destsz == 0) {
        // Copying nothing into nothing is allowed.
        return !dest && destsz == 0 && count == 0 ? 0 : EINVAL;
    }
    if (!src) {
        dest[0] = 0;
        return count == 0 ? 0 : EINVAL;
    }
    if (count == _TRUNCATE) {
        size_t length = wcsnlen(src, destsz - 1);
        wmemmove(dest, src, length);
        dest[length] = 0;
        return src[length] ? STRUNCATE : 0;
    }
    size_t length = wcsnlen(src, count);
    if (length >= destsz) {
        dest[0] = 0;
        return ERANGE;
    }
    wmemmove(dest, src, length);
    dest[length] = 0;
    return 0;
}

STDAPI_(errno_t) wcscat_s(WCHAR *dest, size_t destsz, const WCHAR *src)
{
    if (!dest || destsz == 0) return EINVAL;
    if (!src) {
        dest[0] = 0;
        return EINVAL;
    }
    size_t used = wcsnlen(dest, destsz);
    if (used == destsz) {
        // The destination was not terminated within its size.
        dest[0] = 0;
        return EINVAL;
    }
    size_t length = wcsnlen(src, destsz - used);
    if (used + length >= destsz) {
        dest[0] = 0;
        return ERANGE;
    }
    wmemmove(dest + used, src, length + 1);
    return 0;
}

STDAPI_(WCHAR *) _wcsdup(const WCHAR *str)
{
    if (!str) return nullptr;
    size_t bytes = (wcslen(str) + 1) * sizeof(WCHAR);
    auto *copy = static_cast<WCHAR *>(std::malloc(bytes));
    if (!copy) {
        errno = ENOMEM;
        return nullptr;
    }
    return static_cast<WCHAR *>(std::memcpy(copy, str, bytes));
}
