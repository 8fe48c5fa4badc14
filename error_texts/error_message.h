// Message texts of HRESULTs. FormatErrorMessage, which CComException uses, asks the system's
// message table only (the description service of error_description.h is never consulted);
// the texts for reports (error objects, the tool) also know the module's own codes.
//
// Below the kit, on the platform alone: the kit's boundary gives these texts to the error
// objects it leaves.
#pragma once

#include "error_texts/platform.h"

// Never fails: a code without a system text gets "Unknown error 0x..." in upper-case
// hexadecimal without leading zeros.
ErrorText FormatErrorMessage(HRESULT code);

// The rule applied to what the system returned: a text longer than one unit that ends in a
// line feed loses it and a carriage return before it; any other text (or none) is not used.
ErrorText MessageFromSystemText(HRESULT code, const WCHAR *systemText);

ErrorText UnknownErrorMessage(HRESULT code);

// The system's text of code for a report: trailing line breaks and blanks removed, a text of
// the module's own for a few common codes the system may lack, and empty when there is none.
ErrorText ReportMessageText(HRESULT code);

// The text a report gives for code: the module's own description text for its own codes,
// else the system's (ReportMessageText), else the "Unknown error" text. Never empty.
ErrorText HresultMessage(HRESULT code);
