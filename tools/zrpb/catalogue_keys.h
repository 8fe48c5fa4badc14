// The plugin keys (category, plugin) of a catalogue file, read as the checker reads the file.
#pragma once

#include "store/module_records.h"

#include <string>
#include <vector>

namespace zrpb {

std::vector<ModulePlugin> CataloguePluginKeys(const std::string &bytes);

} // namespace zrpb
