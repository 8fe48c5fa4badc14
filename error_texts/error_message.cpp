#include "error_texts/error_message.h"

#include "error_texts/error_codes.h"

#include <cstdio>
#include <memory>

namespace {

constexpr DWORD kSystemMessageFlags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM;
// Readers of a report want the text whatever placeholders it has, so theirs are left alone.
constexpr DWORD kReportMessageFlags = kSystemMessageFlags | FORMAT_MESSAGE_IGNORE_INSERTS;
constexpr DWORD kSystemDefaultLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);

size_t TextLength(const WCHAR *text)
{
    size_t length = 0;
    while (text[length]) ++length;
    return length;
}

// Texts for codes that callers meet often and some systems have no text for (Wine lacks a few
// of the COM ones).
struct KnownText {
    HRESULT code;
    const WCHAR *text;
};
const KnownText kKnownTexts[] = {
    {REGDB_E_CLASSNOTREG, OLESTR("Class not registered")},
    {CO_E_DLLNOTFOUND, OLESTR("DLL for class not found")},
    {CO_E_CLASSSTRING, OLESTR("Invalid class string")},
    {CO_E_NOTINITIALIZED, OLESTR("CoInitialize has not been called.")},
    {TYPE_E_CANTLOADLIBRARY, OLESTR("Error loading type library/DLL.")},
    {TYPE_E_LIBNOTREGISTERED, OLESTR("Library not registered.")},
};

bool IsTrailingBlank(WCHAR c) noexcept { return c == u'\r' || c == u'\n' || c == u' '; }

// The text FormatMessageW allocated for the caller, given back with LocalFree. The kit's
// holders sit above this folder, so the text gets a holder of its own.
struct LocalFreeDeleter {
    void operator()(WCHAR *text) const noexcept { LocalFree(reinterpret_cast<HLOCAL>(text)); }
};
using SystemText = std::unique_ptr<WCHAR, LocalFreeDeleter>;

// Asks the system's message table for the text of code; the length of what it wrote, or 0.
DWORD SystemMessage(DWORD flags, HRESULT code, SystemText &text) noexcept
{
    WCHAR *allocated = nullptr;
    const DWORD length = FormatMessageW(flags, nullptr, static_cast<DWORD>(code), kSystemDefaultLanguage,
                                        reinterpret_cast<LPWSTR>(&allocated), 0, nullptr);
    text.reset(allocated);
    return length;
}

} // namespace

ErrorText UnknownErrorMessage(HRESULT code)
{
    char narrow[32];
    std::snprintf(narrow, sizeof narrow, "Unknown error 0x%0lX", static_cast<unsigned long>(static_cast<ULONG>(code)));
    ErrorText text;
    for (const char *p = narrow; *p; ++p) text.push_back(static_cast<WCHAR>(*p));
    return text;
}

ErrorText MessageFromSystemText(HRESULT code, const WCHAR *systemText)
{
    size_t length = systemText ? TextLength(systemText) : 0;
    if (length <= 1 || systemText[length - 1] != u'\n') return UnknownErrorMessage(code);
    --length;
    if (systemText[length - 1] == u'\r') --length;
    return ErrorText(systemText, length);
}

ErrorText FormatErrorMessage(HRESULT code)
{
    SystemText systemText;
    SystemMessage(kSystemMessageFlags, code, systemText);
    return MessageFromSystemText(code, systemText.get());
}

ErrorText ReportMessageText(HRESULT code)
{
    SystemText systemText;
    const DWORD length = SystemMessage(kReportMessageFlags, code, systemText);
    ErrorText text;
    if (length != 0 && systemText) text.assign(systemText.get(), length);
    // System texts end with a line break (and sometimes blanks), which would split a report.
    while (!text.empty() && IsTrailingBlank(text.back())) text.pop_back();
    if (!text.empty()) return text;
    for (const KnownText &known : kKnownTexts)
        if (known.code == code) return known.text;
    return text;
}

ErrorText HresultMessage(HRESULT code)
{
    for (size_t i = 0; i < g_errorDescriptionCount; ++i)
        if (g_errorDescriptionTable[i].code == code) return g_errorDescriptionTable[i].text;
    ErrorText text = ReportMessageText(code);
    return text.empty() ? UnknownErrorMessage(code) : text;
}
