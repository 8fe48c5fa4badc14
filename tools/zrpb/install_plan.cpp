#include "tools/zrpb/install_plan.h"

#include "kit/text_conversion.h"

#include <ZRPluginBase.h>

namespace zrpb {

bool UnchangedSince(const kit::WString &path, const ModuleRecord &record)
{
    uint64_t size = 0, modified = 0, hash = 0;
    if (!ModuleFileStamp(path, size, modified)) return false;
    if (size == record.size && modified == record.modified) return true;
    return size == record.size && ModuleFileHash(path, hash) && hash == record.hash;
}

std::vector<PlannedModule> PlanInstallation(const std::vector<kit::WString> &found, const ModuleRecords &records,
                                            const PlanOptions &options)
{
    std::vector<PlannedModule> plan;
    plan.reserve(found.size());
    for (const kit::WString &path : found) {
        PlannedModule module{path, ModuleDecision::Run};
        const ModuleRecord *record = records.Find(kit::ToUtf8(path));
        if (record && !UnchangedSince(path, *record))
            module.decision = ModuleDecision::RunChanged;
        // A module refused for where it lay is not quarantined: the check that ran before this
        // plan found its location trusted now.
        else if (record && !options.force && record->outcome != ZRPBModuleUntrusted) {
            const bool installed = record->outcome == ZRPBModuleInstalled;
            if (installed)
                module.decision = ModuleDecision::Unchanged;
            else if (!options.retry)
                module.decision = ModuleDecision::Quarantined;
        }
        plan.push_back(std::move(module));
    }
    return plan;
}

} // namespace zrpb
