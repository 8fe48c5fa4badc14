// C run-time functions on UTF-16 text. WCHAR is char16_t here, so the standard wide-string
// names get char16_t overloads with C++ linkage; they sit beside the C library's wchar_t ones.
#pragma once

#include "oaidl.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

typedef int errno_t;
#define _TRUNCATE ((size_t)-1)
#define STRUNCATE 80

// Comparison with the ASCII letters folded to lower case, as the C library does in the "C"
// locale; other characters compare by their UTF-16 units.
STDAPI_(int) _wcsicmp(const WCHAR *string1, const WCHAR *string2);
STDAPI_(int) _wcsnicmp(const WCHAR *string1, const WCHAR *string2, size_t count);

// Leading white space, an optional sign, then decimal digits up to the first other character.
// Values out of range are clamped to the range of the result, for _wtol that of the 32-bit
// LONG (errno ERANGE).
STDAPI_(LONG) _wtol(const WCHAR *str);
STDAPI_(int) _wtoi(const WCHAR *str);
STDAPI_(LONGLONG) _wtoi64(const WCHAR *str);

// Bounded copies: EINVAL for a null argument or a zero size, ERANGE when the text does not
// fit; dest[0] is set to 0 on every failure where dest can hold it.
STDAPI_(errno_t) wcscpy_s(WCHAR *dest, size_t destsz, const WCHAR *src);
STDAPI_(errno_t) wcsncpy_s(WCHAR *dest, size_t destsz, const WCHAR *src, size_t count);
STDAPI_(errno_t) wcscat_s(WCHAR *dest, size_t destsz, const WCHAR *src);
STDAPI_(WCHAR *) _wcsdup(const WCHAR *str);

template <size_t N> inline errno_t wcscpy_s(WCHAR (&dest)[N], const WCHAR *src) { return wcscpy_s(dest, N, src); }
template <size_t N> inline errno_t wcsncpy_s(WCHAR (&dest)[N], const WCHAR *src, size_t count)
{
    return wcsncpy_s(dest, N, src, count);
}
template <size_t N> inline errno_t wcscat_s(WCHAR (&dest)[N], const WCHAR *src) { return wcscat_s(dest, N, src); }

// The path is UTF-16 and reaches the file system as UTF-8. Modes: r, w or a, then any of
// '+', 'b', 't' (and 'x' with w). The result is 0 or the errno value; *pFile is null on failure.
STDAPI_(errno_t) _wfopen_s(FILE **pFile, const WCHAR *filename, const WCHAR *mode);
STDAPI_(FILE *) _wfopen(const WCHAR *filename, const WCHAR *mode);

inline size_t wcslen(const char16_t *s)
{
    const char16_t *p = s;
    while (*p) ++p;
    return static_cast<size_t>(p - s);
}
inline size_t wcsnlen(const char16_t *s, size_t max)
{
    size_t n = 0;
    while (n < max && s[n]) ++n;
    return n;
}
inline int wcscmp(const char16_t *a, const char16_t *b)
{
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (!*a) return 0;
    }
}
inline int wcsncmp(const char16_t *a, const char16_t *b, size_t n)
{
    for (; n; --n, ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (!*a) return 0;
    }
    return 0;
}
inline const char16_t *wcschr(const char16_t *s, char16_t c)
{
    for (;; ++s) {
        if (*s == c) return s;
        if (!*s) return nullptr;
    }
}
inline char16_t *wcschr(char16_t *s, char16_t c) { return const_cast<char16_t *>(wcschr(static_cast<const char16_t *>(s), c)); }
inline const char16_t *wcsrchr(const char16_t *s, char16_t c)
{
    const char16_t *found = nullptr;
    for (;; ++s) {
        if (*s == c) found = s;
        if (!*s) return found;
    }
}
inline char16_t *wcsrchr(char16_t *s, char16_t c) { return const_cast<char16_t *>(wcsrchr(static_cast<const char16_t *>(s), c)); }
inline const char16_t *wcsstr(const char16_t *haystack, const char16_t *needle)
{
    size_t n = wcslen(needle);
    for (; *haystack; ++haystack)
        if (wcsncmp(haystack, needle, n) == 0) return haystack;
    return n == 0 ? haystack : nullptr;
}
inline char16_t *wcsstr(char16_t *haystack, const char16_t *needle)
{
    return const_cast<char16_t *>(wcsstr(static_cast<const char16_t *>(haystack), needle));
}
inline char16_t *wcscpy(char16_t *dest, const char16_t *src)
{
    char16_t *d = dest;
    while ((*d++ = *src++) != 0) {}
    return dest;
}
// As the standard function: pads with NULs up to n and leaves dest unterminated when src is longer.
inline char16_t *wcsncpy(char16_t *dest, const char16_t *src, size_t n)
{
    size_t i = 0;
    for (; i < n && src[i]; ++i) dest[i] = src[i];
    for (; i < n; ++i) dest[i] = 0;
    return dest;
}
inline char16_t *wcscat(char16_t *dest, const char16_t *src)
{
    wcscpy(dest + wcslen(dest), src);
    return dest;
}
inline char16_t *wcsncat(char16_t *dest, const char16_t *src, size_t n)
{
    char16_t *d = dest + wcslen(dest);
    while (n-- && *src) *d++ = *src++;
    *d = 0;
    return dest;
}
inline char16_t *wmemcpy(char16_t *dest, const char16_t *src, size_t n)
{
    return static_cast<char16_t *>(std::memcpy(dest, src, n * sizeof(char16_t)));
}
inline char16_t *wmemmove(char16_t *dest, const char16_t *src, size_t n)
{
    return static_cast<char16_t *>(std::memmove(dest, src, n * sizeof(char16_t)));
}
inline char16_t *wmemset(char16_t *dest, char16_t c, size_t n)
{
    for (size_t i = 0; i < n; ++i) dest[i] = c;
    return dest;
}
inline int wmemcmp(const char16_t *a, const char16_t *b, size_t n)
{
    for (; n; --n, ++a, ++b)
        if (*a != *b) return *a < *b ? -1 : 1;
    return 0;
}

// Formatted output of UTF-16 formats. The streams receive UTF-8. Conversions: %s and %ls take
// a UTF-16 string, %S and %hs a narrow (UTF-8) one; %c a UTF-16 unit, %C and %hc a narrow
// character; d i u o x X with h, hh, l (32 bits, as LONG), ll, I64, I32, I, z, j, t; f e g a;
// p; flags - + space 0 #, width and precision (also '*').
// wincompat_vfwprintf returns the UTF-16 units written, or -1 when the stream fails.
// wincompat_vsnwprintf writes at most count - 1 units and a NUL and returns the full length.
EXTERN_C WINCOMPAT_API int wincompat_vfwprintf(FILE *stream, const char16_t *format, va_list args);
EXTERN_C WINCOMPAT_API int wincompat_vsnwprintf(char16_t *buffer, size_t count, const char16_t *format, va_list args);

inline int vfwprintf(FILE *stream, const char16_t *format, va_list args)
{
    return wincompat_vfwprintf(stream, format, args);
}
inline int vwprintf(const char16_t *format, va_list args) { return wincompat_vfwprintf(stdout, format, args); }
inline int fwprintf(FILE *stream, const char16_t *format, ...)
{
    va_list args;
    va_start(args, format);
    int result = wincompat_vfwprintf(stream, format, args);
    va_end(args);
    return result;
}
inline int wprintf(const char16_t *format, ...)
{
    va_list args;
    va_start(args, format);
    int result = wincompat_vfwprintf(stdout, format, args);
    va_end(args);
    return result;
}

// The ISO form: -1 when the text and its NUL do not fit in count units (the text is cut).
inline int vswprintf(char16_t *buffer, size_t count, const char16_t *format, va_list args)
{
    int length = wincompat_vsnwprintf(buffer, count, format, args);
    return length < 0 || static_cast<size_t>(length) >= count ? -1 : length;
}
inline int swprintf(char16_t *buffer, size_t count, const char16_t *format, ...)
{
    va_list args;
    va_start(args, format);
    int result = vswprintf(buffer, count, format, args);
    va_end(args);
    return result;
}

// The secure form: a text that does not fit leaves an empty buffer and gives -1 (ERANGE).
inline int vswprintf_s(char16_t *buffer, size_t size, const char16_t *format, va_list args)
{
    if (!buffer || size == 0 || !format) {
        errno = EINVAL;
        return -1;
    }
    int length = wincompat_vsnwprintf(buffer, size, format, args);
    if (length < 0 || static_cast<size_t>(length) >= size) {
        buffer[0] = 0;
        errno = ERANGE;
        return -1;
    }
    return length;
}
inline int swprintf_s(char16_t *buffer, size_t size, const char16_t *format, ...)
{
    va_list args;
    va_start(args, format);
    int result = vswprintf_s(buffer, size, format, args);
    va_end(args);
    return result;
}
template <size_t N> inline int swprintf_s(char16_t (&buffer)[N], const char16_t *format, ...)
{
    va_list args;
    va_start(args, format);
    int result = vswprintf_s(buffer, N, format, args);
    va_end(args);
    return result;
}

// At most count units (or, with _TRUNCATE, as many as fit); -1 when the text was cut. A text
// that exceeds the buffer without _TRUNCATE leaves it empty (ERANGE).
inline int _vsnwprintf_s(char16_t *buffer, size_t size, size_t count, const char16_t *format, va_list args)
{
    if (!buffer || size == 0 || !format) {
        errno = EINVAL;
        return -1;
    }
    int length = wincompat_vsnwprintf(buffer, size, format, args);
    if (length < 0) {
        buffer[0] = 0;
        return -1;
    }
    size_t full = static_cast<size_t>(length);
    if (count == _TRUNCATE) return full < size ? length : -1;
    if (full <= count) {
        if (full < size) return length;
    } else if (count < size) {
        buffer[count] = 0;
        return -1;
    }
    buffer[0] = 0;
    errno = ERANGE;
    return -1;
}
inline int _snwprintf_s(char16_t *buffer, size_t size, size_t count, const char16_t *format, ...)
{
    va_list args;
    va_start(args, format);
    int result = _vsnwprintf_s(buffer, size, count, format, args);
    va_end(args);
    return result;
}
template <size_t N> inline int _snwprintf_s(char16_t (&buffer)[N], size_t count, const char16_t *format, ...)
{
    va_list args;
    va_start(args, format);
    int result = _vsnwprintf_s(buffer, N, count, format, args);
    va_end(args);
    return result;
}
