// Message texts of HRESULTs, from the system's message table only (the description service
// of error_description.h is never consulted).
#pragma once

#include "kit/platform.h"

#include <string>

// Never fails: a code without a system text gets "Unknown error 0x..." in upper-case
// hexadecimal without leading zeros.
kit::WString FormatErrorMessage(HRESULT code);

// The rule applied to what the system returned: a text longer than one unit that ends in a
// line feed loses it and a carriage return before it; any other text (or none) is not used.
kit::WString MessageFromSystemText(HRESULT code, const WCHAR *systemText);

kit::WString UnknownErrorMessage(HRESULT code);

// The message in the calling thread's ANSI code page. Raises CAtlException: the system error
// of a failed conversion, or E_OUTOFMEMORY.
std::string ToThreadAnsi(const kit::WString &message);
