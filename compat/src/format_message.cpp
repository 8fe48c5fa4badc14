// FormatMessageW over the system message table.
#include <windows.h>

#include "message_table.h"
#include "platform_error.h"

#include <cstring>

namespace {

using wincompat::FailWith;

// The neutral language lets the system choose, and the system's one language is English.
bool IsKnownLanguage(DWORD languageId)
{
    return languageId == 0 || languageId == LANG_USER_DEFAULT || languageId == LANG_SYSTEM_DEFAULT ||
           PRIMARYLANGID(languageId) == LANG_ENGLISH;
}

bool HasInserts(const char16_t *text) { return wcschr(text, u'%') != nullptr; }

} // namespace

STDAPI_(DWORD) FormatMessageW(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                              DWORD nSize, va_list *)
{
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || (dwFlags & FORMAT_MESSAGE_FROM_STRING) || !lpBuffer)
        return FailWith(ERROR_INVALID_PARAMETER);
    if (!IsKnownLanguage(dwLanguageId)) return FailWith(ERROR_RESOURCE_LANG_NOT_FOUND);
    const char16_t *text = wincompat::FindSystemMessage(dwMessageId);
    if (!text) return FailWith(ERROR_MR_MID_NOT_FOUND);
    // No text of the table takes inserts; one that did could not be filled from nothing.
    if (!(dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS) && HasInserts(text)) return FailWith(ERROR_INVALID_PARAMETER);

    size_t length = wcslen(text);
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        size_t units = length + 1 > nSize ? length + 1 : nSize;
        auto *allocated = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, units * sizeof(WCHAR)));
        if (!allocated) return FailWith(ERROR_NOT_ENOUGH_MEMORY);
        wmemcpy(allocated, text, length + 1);
        *reinterpret_cast<LPWSTR *>(lpBuffer) = allocated;
        return static_cast<DWORD>(length);
    }
    if (length + 1 > nSize) return FailWith(ERROR_INSUFFICIENT_BUFFER);
    wmemcpy(lpBuffer, text, length + 1);
    return static_cast<DWORD>(length);
}
