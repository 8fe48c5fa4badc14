#include "errors/error_message.h"

#include "kit/atl_exception.h"
#include "kit/handles.h"

#include <cstdio>
#include <new>
#include <vector>

namespace {

constexpr DWORD kSystemMessageFlags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM;
constexpr DWORD kSystemDefaultLanguage = 0x0400; // LANG_NEUTRAL, SUBLANG_DEFAULT

size_t TextLength(const WCHAR *text)
{
    size_t length = 0;
    while (text[length]) ++length;
    return length;
}

} // namespace

kit::WString UnknownErrorMessage(HRESULT code)
{
    char narrow[32];
    std::snprintf(narrow, sizeof narrow, "Unknown error 0x%0lX", static_cast<unsigned long>(static_cast<ULONG>(code)));
    kit::WString text;
    for (const char *p = narrow; *p; ++p) text.push_back(static_cast<WCHAR>(*p));
    return text;
}

kit::WString MessageFromSystemText(HRESULT code, const WCHAR *systemText)
{
    size_t length = systemText ? TextLength(systemText) : 0;
    if (length <= 1 || systemText[length - 1] != u'\n') return UnknownErrorMessage(code);
    --length;
    if (systemText[length - 1] == u'\r') --length;
    return kit::WString(systemText, length);
}

kit::WString FormatErrorMessage(HRESULT code)
{
    kit::LocalMemory<WCHAR> systemText;
    FormatMessageW(kSystemMessageFlags, nullptr, static_cast<DWORD>(code), kSystemDefaultLanguage,
                   reinterpret_cast<LPWSTR>(&systemText), 0, nullptr);
    return MessageFromSystemText(code, systemText.Get());
}

std::string ToThreadAnsi(const kit::WString &message)
{
    try {
        // Terminator included, so the system writes it and counts it.
        int units = static_cast<int>(message.size() + 1);
        std::vector<char> buffer(static_cast<size_t>(units) * 4);
        int written = WideCharToMultiByte(CP_THREAD_ACP, 0, message.c_str(), units, buffer.data(),
                                          static_cast<int>(buffer.size()), nullptr, nullptr);
        if (written == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            int needed = WideCharToMultiByte(CP_THREAD_ACP, 0, message.c_str(), units, nullptr, 0, nullptr, nullptr);
            if (needed > 0) {
                buffer.assign(static_cast<size_t>(needed), '\0');
                written = WideCharToMultiByte(CP_THREAD_ACP, 0, message.c_str(), units, buffer.data(), needed,
                                              nullptr, nullptr);
            }
        }
        if (written <= 0) AtlThrowLastWin32();
        return std::string(buffer.data(), static_cast<size_t>(written - 1));
    } catch (const std::bad_alloc &) {
        AtlThrow(E_OUTOFMEMORY);
    }
}
