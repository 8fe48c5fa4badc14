// System message texts: the standard English texts of the codes this platform's callers meet.
#pragma once

#include "oaidl.h"

#include <cstdarg>

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

// FORMAT_MESSAGE_FROM_SYSTEM only (with FROM_HMODULE the system table is searched, since no
// module carries a message table here). A Win32 code and its HRESULT_FROM_WIN32 share a text.
// The buffer of FORMAT_MESSAGE_ALLOCATE_BUFFER is released with LocalFree.
STDAPI_(DWORD) FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                              LPWSTR lpBuffer, DWORD nSize, va_list *Arguments);
