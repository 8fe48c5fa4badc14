// What zrpb install does with the modules the location check refused (location_check.h):
// their records, their lines before the summary and the summary's words for them.
#pragma once

#include "tools/zrpb/install_report.h"
#include "tools/zrpb/location_check.h"

#include <string>
#include <vector>

namespace zrpb {

// Records each refused module as untrusted, with its reason, through the registered server.
void RecordUntrustedModules(const CheckedModules &checked);

// The reports of the refused modules, for the summary.
std::vector<ModuleReport> UntrustedReports(const CheckedModules &checked);

// One line for each location, before the summary: to standard error for refused modules, to
// standard output for those loaded anyway.
void WriteUntrustedLines(const CheckedModules &checked, bool allowed);

// The summary of an installation in process that the refused modules stopped.
std::string StoppedSummary(const CheckedModules &checked);

// The summary with what --allow-untrusted loaded anyway said at its end.
std::string WithUntrustedLoaded(std::string summary, const CheckedModules &checked);

} // namespace zrpb
