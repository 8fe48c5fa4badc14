#include "tools/zrpb/interrupt.h"

namespace zrpb {

// SIGINT's default disposition ends the process; the shell reports it as 128 + 2.
void EndWithStatusOnInterrupt() {}

} // namespace zrpb
