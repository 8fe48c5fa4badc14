#include "tools/zrpb/hresult_text.h"

#include "kit/handles.h"
#include "kit/text_conversion.h"

#include <cstdio>

namespace zrpb {

namespace {

std::string SystemText(HRESULT hr)
{
    kit::LocalMemory<WCHAR> text;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(hr), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (length == 0 || !text.Get()) return {};
    kit::WString wide(text.Get(), length);
    // System texts end with a line break (and sometimes blanks), which would split the report.
    while (!wide.empty() && (wide.back() == '\r' || wide.back() == '\n' || wide.back() == ' ')) wide.pop_back();
    try {
        return kit::ToUtf8(wide);
    } catch (...) {
        return {};
    }
}

// Texts for the codes a user of the tool meets most, for systems that have none of their own
// for them (Wine lacks some of the COM ones).
struct KnownText {
    HRESULT hr;
    const char *text;
};
const KnownText KnownTexts[] = {
    {REGDB_E_CLASSNOTREG, "Class not registered"},
    {CO_E_DLLNOTFOUND, "DLL for class not found"},
    {CO_E_CLASSSTRING, "Invalid class string"},
    {CO_E_NOTINITIALIZED, "CoInitialize has not been called."},
    {TYPE_E_CANTLOADLIBRARY, "Error loading type library/DLL."},
    {TYPE_E_LIBNOTREGISTERED, "Library not registered."},
};

std::string FallbackText(HRESULT hr)
{
    for (const KnownText &known : KnownTexts)
        if (known.hr == hr) return known.text;
    return {};
}

} // namespace

std::string HresultText(HRESULT hr)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(static_cast<ULONG>(hr)));
    std::string text = SystemText(hr);
    if (text.empty()) text = FallbackText(hr);
    return text.empty() ? std::string(code) : std::string(code) + " " + text;
}

} // namespace zrpb
