// The tool's output: UTF-8 bytes on standard output and standard error, written through the
// C run-time's streams, which the module's installation trace shares.
#pragma once

#include <string_view>

namespace zrpb {

void WriteOut(std::string_view utf8);
void WriteError(std::string_view utf8);

} // namespace zrpb
