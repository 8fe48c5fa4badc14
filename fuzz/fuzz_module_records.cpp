// Bytes of a module records file -> the records' parser. It never crashes or reads out of
// bounds; what it accepts prints back to the same bytes, so that a file the installations
// wrote is what the next one reads.
#include "store/module_records.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    ModuleRecords records;
    size_t line = 0;
    if (ParseModuleRecords(bytes, records, line) && PrintModuleRecords(records) != bytes) std::abort();
    if (!ParseModuleRecords(bytes, records, line) && !records.modules.empty()) std::abort();
    return 0;
}
