// What the stress tests read back: the plugins of one category straight from the bytes of
// the file, through the same guarded parser as the store, but without the store's leniency
// (the store reads a malformed file as an empty catalogue; here it is a torn read).
#pragma once

#include "in_process_service.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace service_harness {

struct PluginEntry {
    std::string id;      // the plugin's GUID text as stored
    std::string product; // its "Product" value
};

// The plugin keys under the category, in file order (duplicates kept); nullopt when the
// bytes do not parse as a whole document.
std::optional<std::vector<PluginEntry>> CategoryPlugins(const std::string &bytes, const GUID &category);

// The file's bytes as the store reads them; empty when there is no file yet.
std::string CatalogueFileBytes(const std::string &path);

// Plugin ids of the numbered kind (NumberedGuid): high part -> the low parts present.
// Ids that are not numbered are counted under high part 0xFFFFFFFF.
std::map<uint32_t, std::vector<uint64_t>> NumberedIds(const std::vector<PluginEntry> &plugins);

// The churn pattern: each writer commits 0, 1, 2, ... and removes s-2 right after its
// commit s is acknowledged. Any state of the file then holds, for each writer whose
// highest entry is m, entry m-1 (if m > 0) and nothing at or below m-3. Empty when it holds,
// otherwise what broke it.
std::string ChurnViolation(const std::map<uint32_t, std::vector<uint64_t>> &ids);

} // namespace service_harness
