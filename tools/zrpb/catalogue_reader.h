// Reading the catalogue through the registration service: the categories, and the plugins of
// a category in the catalogue's sort order, each as a PluginRecord. Failures raise
// CommandError naming the interface method that failed.
#pragma once

#include "tools/zrpb/plugin_record.h"

#include "kit/com_ptr.h"

#include <ZRPluginBase.h>

namespace zrpb {

struct CategorySummary {
    kit::WString category;
    size_t pluginCount = 0;
};

// The categories in the order of their keys in the file.
std::vector<kit::WString> ReadCategories(IZRPBRegistration *service);
std::vector<CategorySummary> ReadCategorySummaries(IZRPBRegistration *service);

// Which of a plugin's fields to read: every one, or only those a listing shows (the CLSID, the
// company, the version, the visible names, and the properties and sort order that give the
// sort order column), which spares the other getters and the collections they hand out.
enum class PluginFields { All, Listing };

// The plugins of category, as the enumerator hands them out (ascending sort order); the
// fields not read stay empty.
std::vector<PluginRecord> ReadPlugins(IZRPBRegistration *service, REFGUID category,
                                      PluginFields fields = PluginFields::All);

PluginRecord ReadPlugin(IZRPBPluginInfo *info, PluginFields fields = PluginFields::All);

} // namespace zrpb
