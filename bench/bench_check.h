// Setting up a benchmark either works or ends the run: a number measured on a catalogue that
// was not built as intended would be worse than none.
#pragma once

#include "kit/platform.h"

#include <string>

namespace zrpbbench {

[[noreturn]] void Fail(const std::string &what);
void Require(HRESULT hr, const char *what);

} // namespace zrpbbench
