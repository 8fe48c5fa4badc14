// Conversions between the interfaces' UTF-16 text and 8-bit text in a code page. Failures
// raise CAtlException: HRESULT_FROM_WIN32 of the system error.
#pragma once

#include "kit/atl_exception.h"

#include <string>

namespace kit {

std::string ToMultiByte(const WCHAR *text, size_t length, UINT codePage);
WString FromMultiByte(const char *text, size_t length, UINT codePage);

inline std::string ToUtf8(const WString &text) { return ToMultiByte(text.data(), text.size(), CP_UTF8); }
inline WString FromUtf8(const std::string &text) { return FromMultiByte(text.data(), text.size(), CP_UTF8); }

} // namespace kit
