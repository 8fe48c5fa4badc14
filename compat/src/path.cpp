// Shell path helpers. Both separators are understood, since paths written for Windows reach
// this platform too; the separator written is '/'.
#include <windows.h>

#include "platform_error.h"
#include "utf.h"

#include <sys/stat.h>

namespace {

bool IsSeparator(WCHAR c) { return c == u'/' || c == u'\\'; }

// The start of the last component; a trailing separator belongs to that component, as the
// shell reports "b/" for "a/b/".
LPCWSTR LastComponent(LPCWSTR path)
{
    LPCWSTR start = path;
    for (LPCWSTR p = path; *p; ++p)
        if (IsSeparator(*p) && p[1] && !IsSeparator(p[1])) start = p + 1;
    return start;
}

bool Stat(LPCWSTR path, struct stat &info)
{
    return wincompat::Guarded<bool>(false, [&] { return stat(wincompat::ToUtf8(path).c_str(), &info) == 0; });
}

} // namespace

STDAPI_(LPWSTR) PathFindExtensionW(LPCWSTR pszPath)
{
    if (!pszPath) return nullptr;
    LPCWSTR dot = nullptr;
    LPCWSTR p = pszPath;
    for (; *p; ++p) {
        if (IsSeparator(*p)) dot = nullptr;
        else if (*p == u'.') dot = p;
    }
    return const_cast<LPWSTR>(dot ? dot : p);
}

STDAPI_(LPWSTR) PathFindFileNameW(LPCWSTR pszPath)
{
    if (!pszPath) return nullptr;
    return const_cast<LPWSTR>(LastComponent(pszPath));
}

STDAPI_(BOOL) PathRemoveFileSpecW(LPWSTR pszPath)
{
    if (!pszPath || !*pszPath) return FALSE;
    LPWSTR lastSeparator = nullptr;
    for (LPWSTR p = pszPath; *p; ++p)
        if (IsSeparator(*p)) lastSeparator = p;
    if (!lastSeparator) {
        pszPath[0] = 0;
        return TRUE;
    }
    if (lastSeparator == pszPath) {
        // The root keeps its separator: "/a" becomes "/", and "/" stays.
        if (!pszPath[1]) return FALSE;
        pszPath[1] = 0;
        return TRUE;
    }
    *lastSeparator = 0;
    return TRUE;
}

STDAPI_(BOOL) PathAppendW(LPWSTR pszPath, LPCWSTR pszMore)
{
    if (!pszPath || !pszMore) return FALSE;
    while (IsSeparator(*pszMore)) ++pszMore;
    size_t length = wcslen(pszPath);
    size_t moreLength = wcslen(pszMore);
    bool separator = length > 0 && moreLength > 0 && !IsSeparator(pszPath[length - 1]);
    if (length + (separator ? 1 : 0) + moreLength + 1 > MAX_PATH) return FALSE;
    if (separator) pszPath[length++] = u'/';
    wmemcpy(pszPath + length, pszMore, moreLength + 1);
    return TRUE;
}

STDAPI_(BOOL) PathRenameExtensionW(LPWSTR pszPath, LPCWSTR pszExt)
{
    if (!pszPath || !pszExt) return FALSE;
    LPWSTR extension = PathFindExtensionW(pszPath);
    size_t kept = static_cast<size_t>(extension - pszPath);
    size_t extensionLength = wcslen(pszExt);
    if (kept + extensionLength + 1 > MAX_PATH) return FALSE;
    wmemcpy(extension, pszExt, extensionLength + 1);
    return TRUE;
}

STDAPI_(BOOL) PathFileExistsW(LPCWSTR pszPath)
{
    struct stat info;
    return pszPath && Stat(pszPath, info) ? TRUE : FALSE;
}

STDAPI_(BOOL) PathIsDirectoryW(LPCWSTR pszPath)
{
    struct stat info;
    return pszPath && Stat(pszPath, info) && S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FALSE;
}

STDAPI_(BOOL) PathIsRelativeW(LPCWSTR pszPath) { return !pszPath || !IsSeparator(pszPath[0]); }
