// Catalogue bytes -> the tool's validator, reading them as it does. "zrpb check" is pointed
// at files of unknown origin: it must report, never crash.
#include "tools/zrpb/catalogue_check.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    for (const zrpb::Finding &finding : zrpb::CheckCatalogueBytes(bytes))
        if (finding.message.empty() || finding.row < 0 || finding.column < 0) __builtin_trap();
    return 0;
}
