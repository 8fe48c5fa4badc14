// The exports of a module that the tool calls, as typed functions (loaded through
// kit::ModuleHandle and found with kit::ModuleExport).
#pragma once

#include "kit/handles.h"

namespace zrpb {

using DllServerEntry = HRESULT(STDAPICALLTYPE *)();

} // namespace zrpb
