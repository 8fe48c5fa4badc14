// GetFullPathNameW: a path made absolute by its text, as Windows does, without asking the file
// system what its components are.
#include <windows.h>

#include "platform_error.h"
#include "utf.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

std::u16string WorkingFolder()
{
    char *folder = getcwd(nullptr, 0);
    if (!folder) return u"/";
    const std::u16string wide = wincompat::ToUtf16(folder);
    std::free(folder);
    return wide;
}

std::u16string FullPath(const std::u16string &path)
{
    const std::u16string joined = IsSeparator(path[0]) ? path : WorkingFolder() + u"/" + path;
    std::vector<std::u16string> components;
    for (size_t start = 0; start <= joined.size();) {
        size_t end = start;
        while (end < joined.size() && !IsSeparator(joined[end])) ++end;
        const std::u16string component = joined.substr(start, end - start);
        if (component == u"..") {
            if (!components.empty()) components.pop_back();
        } else if (!component.empty() && component != u".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    std::u16string full;
    for (const std::u16string &component : components) full += u"/" + component;
    // A trailing separator stays, as Windows keeps it.
    if (full.empty() || IsSeparator(joined.back())) full += u"/";
    return full;
}

} // namespace

STDAPI_(DWORD) GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR *lpFilePart)
{
    if (lpFilePart) *lpFilePart = nullptr;
    if (!lpFileName || !lpFileName[0]) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    return wincompat::Guarded<DWORD>(0, [&]() -> DWORD {
        const std::u16string full = FullPath(lpFileName);
        if (!lpBuffer || full.size() >= nBufferLength) return static_cast<DWORD>(full.size() + 1);
        std::copy(full.begin(), full.end(), lpBuffer);
        lpBuffer[full.size()] = 0;
        if (lpFilePart && full.back() != u'/') *lpFilePart = lpBuffer + full.rfind(u'/') + 1;
        return static_cast<DWORD>(full.size());
    });
}
