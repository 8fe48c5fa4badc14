// Reading the catalogue through the registration service (the categories, and the plugins of
// a category in the catalogue's sort order) and through the catalogue object (the plugins that
// implement an interface), each as a PluginRecord. Failures raise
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

// The plugins of category, as the enumerator hands them out (ascending sort order).
std::vector<PluginRecord> ReadPlugins(IZRPBRegistration *service, REFGUID category);

PluginRecord ReadPlugin(IZRPBPluginInfo *info);

// The plugins of category as a listing shows them, with the visible name in language. Only
// what the lines show is read, and the tables only where a line needs them (see ReadListed).
std::vector<ListedPlugin> ReadListing(IZRPBRegistration *service, REFGUID category, std::string_view language);

// The plugins that implement iid, in category or (GUID_NULL) in every category, as the
// catalogue object hands them out: in full, or as a listing shows them.
std::vector<PluginRecord> ReadImplementing(IZRPBCatalogue *catalogue, REFIID iid, REFGUID category);
std::vector<ListedPlugin> ReadImplementingListing(IZRPBCatalogue *catalogue, REFIID iid, REFGUID category,
                                                  std::string_view language);

} // namespace zrpb
