#include "kit/text_conversion.h"

#include <climits>

namespace kit {

std::string ToMultiByte(const WCHAR *text, size_t length, UINT codePage)
{
    if (length == 0) return {};
    if (length > INT_MAX) AtlThrow(E_INVALIDARG);
    int count = static_cast<int>(length);
    int needed = WideCharToMultiByte(codePage, 0, text, count, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) AtlThrowLastWin32();
    std::string result(static_cast<size_t>(needed), '\0');
    if (WideCharToMultiByte(codePage, 0, text, count, result.data(), needed, nullptr, nullptr) != needed)
        AtlThrowLastWin32();
    return result;
}

WString FromMultiByte(const char *text, size_t length, UINT codePage)
{
    if (length == 0) return {};
    if (length > INT_MAX) AtlThrow(E_INVALIDARG);
    int count = static_cast<int>(length);
    int needed = MultiByteToWideChar(codePage, 0, text, count, nullptr, 0);
    if (needed <= 0) AtlThrowLastWin32();
    WString result(static_cast<size_t>(needed), 0);
    if (MultiByteToWideChar(codePage, 0, text, count, result.data(), needed) != needed) AtlThrowLastWin32();
    return result;
}

} // namespace kit
