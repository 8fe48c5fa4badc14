// The record an installation makes of each module it ran (store/module_records.h).
#pragma once

#include "store/module_records.h"

namespace install {

// The module at path as it is now, with how its installation went and the plugins it
// registered in it.
ModuleRecord NewModuleRecord(LPCWSTR path, LONG outcome, LONG code, std::vector<ModulePlugin> plugins);

// Puts record in place of the module's earlier one. A run that did not install the module
// keeps the plugins of the earlier record: they are still registered.
void PutModuleRecord(ModuleRecords &records, ModuleRecord record);

} // namespace install
