// The system message table: the standard English texts, each ending in CR LF as Windows
// stores them.
#pragma once

#include <windows.h>

namespace wincompat {

struct MessageRow {
    DWORD code;  // a Win32 error code, or a full HRESULT of another facility
    const char16_t *text;
};

// The text of a code, or null. A FACILITY_WIN32 HRESULT shares the text of its Win32 code.
const char16_t *FindSystemMessage(DWORD code);

} // namespace wincompat
