// What the module records say now: each recorded module's state against its file as it is,
// and the plugins whose modules are gone. A module is gone only when its folder is there, can
// be read, holds something, and the module is not in it: a folder that is missing, unreadable
// or empty (an unmounted volume, a share that is down) proves nothing about the modules in it.
#pragma once

#include "store/module_records.h"

#include <string>
#include <vector>

namespace zrpb {

enum class ModuleState {
    Installed,
    Quarantined,   // its last run did not install it
    Untrusted,     // its last run refused it for where it lies; the next one checks again
    Changed,       // its file is not what was recorded
    Gone,          // its folder is there, the file is not
    FolderMissing, // its folder is missing, empty or cannot be read
};

const char *StateName(ModuleState state);

struct ModuleStatus {
    const ModuleRecord *record = nullptr;
    ModuleState state = ModuleState::Installed;
};

std::vector<ModuleStatus> ModuleStates(const ModuleRecords &records);

// The folder of a recorded module's path.
std::string FolderOf(const std::string &modulePath);

struct OrphanedPlugin {
    ModulePlugin plugin;
    std::string module; // the gone module that registered it
};

// The plugins of gone modules that no module still there claims as well, among registered.
std::vector<OrphanedPlugin> PluginsOfGoneModules(const std::vector<ModuleStatus> &states,
                                                 const std::vector<ModulePlugin> &registered);

// A FILETIME value as "2027-01-02 09:10:18" (UTC), or with iso "2027-01-02T09:10:18Z".
std::string UtcText(uint64_t filetime, bool iso = false);

} // namespace zrpb
