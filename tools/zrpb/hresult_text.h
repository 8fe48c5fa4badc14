// An HRESULT as users read it: the code in hexadecimal and the system's message text.
#pragma once

#include "kit/platform.h"

#include <string>

namespace zrpb {

// "0x80040154 Class not registered"; the code alone when the system has no text for it.
std::string HresultText(HRESULT hr);

} // namespace zrpb
