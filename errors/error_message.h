// Message texts of HRESULTs. FormatErrorMessage, which CComException uses, asks the system's
// message table only (the description service of error_description.h is never consulted);
// the texts for reports (error objects, the tool) also know the module's own codes.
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

// The system's text of code for a report: trailing line breaks and blanks removed, a text of
// the module's own for a few common codes the system may lack, and empty when there is none.
kit::WString ReportMessageText(HRESULT code);

// The text a report gives for code: the module's own description text for its own codes,
// else the system's (ReportMessageText), else the "Unknown error" text. Never empty.
kit::WString HresultMessage(HRESULT code);

// The message in the calling thread's ANSI code page (narrow_message.cpp, in zrpb_errors). Raises CAtlException: the system error
// of a failed conversion, or E_OUTOFMEMORY.
std::string ToThreadAnsi(const kit::WString &message);
