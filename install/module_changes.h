// What one module's installation changed, as a worker process hands it to the process that
// writes: the catalogue operations its commits and removals made (replacements of plugin keys
// and removals), in the order they were made, and the module's record. The text is bytes (a
// BSTR made with SysAllocStringByteLen carries it unchanged), a run of netstrings:
//   "7:replace," CATEGORY PLUGIN KEY     KEY the plugin key printed as a document of its own
//   "6:remove," CATEGORY PLUGIN
//   "6:record," RECORDS                  RECORDS a records file (module_records.h) of one module
// each field itself a netstring ("LENGTH:BYTES,"). Applying the operations to a catalogue
// leaves there what the worker's own write would have left.
#pragma once

#include "store/catalogue_operation.h"
#include "store/module_records.h"

#include <string>
#include <string_view>
#include <vector>

namespace install {

struct ModuleChanges {
    std::vector<CCatalogueOperation> operations;
    ModuleRecord record;
};

std::string PrintModuleChanges(const ModuleChanges &changes);
// False for bytes that break the format; changes then holds nothing to apply.
bool ParseModuleChanges(std::string_view bytes, ModuleChanges &changes);

} // namespace install
