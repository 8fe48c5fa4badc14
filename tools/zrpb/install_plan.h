// Which modules an installation with the worker runs, from the records of earlier ones
// (store/module_records.h): a module runs when it has no record, or its file changed (its size
// or modification time did, and then its content hash too; a file that was only touched is
// unchanged), or its last run did not install it and --retry is given. The others are skipped
// without being loaded. --force runs every module.
#pragma once

#include "tools/zrpb/install_report.h"

#include "kit/platform.h"
#include "store/module_records.h"

#include <vector>

namespace zrpb {

enum class ModuleDecision {
    Run,         // no record, or --force, or --retry of one that was not installed
    RunChanged,  // its file changed since its record: what it no longer registers goes
    Unchanged,   // skipped: installed, and its file is as recorded
    Quarantined, // skipped: its last run did not install it (and not for where it lay), and its
                 // file is as recorded
};

struct PlannedModule {
    kit::WString path;
    ModuleDecision decision = ModuleDecision::Run;
};

struct PlanOptions {
    bool force = false;
    bool retry = false;
};

// Whether the module's file is as its record says: by size and time alone when they match,
// by the content hash when they do not.
bool UnchangedSince(const kit::WString &path, const ModuleRecord &record);

std::vector<PlannedModule> PlanInstallation(const std::vector<kit::WString> &found, const ModuleRecords &records,
                                            const PlanOptions &options);

} // namespace zrpb
