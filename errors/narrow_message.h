// The narrow form of a message, for CComException::what: the wide text in the calling
// thread's ANSI code page.
#pragma once

#include "kit/platform.h"

#include <string>

// Raises CAtlException: the system error of a failed conversion, or E_OUTOFMEMORY.
std::string ToThreadAnsi(const kit::WString &message);
