#include "tools/zrpb/install_validation.h"

#include "tools/zrpb/command_error.h"
#include "tools/zrpb/tool_paths.h"
#include "tools/zrpb/validation_checks.h"
#include "tools/zrpb/validation_run.h"
#include "tools/zrpb/verdict_file.h"

#include "store/module_records.h"

#include "kit/bstr.h"
#include "kit/text_conversion.h"

#include <cstdlib>

namespace zrpb {

int InstallValidationLevel(const std::optional<std::string> &value)
{
    if (!value) return 0;
    if (value->empty()) return DefaultValidationLevel;
    char *end = nullptr;
    const long level = std::strtol(value->c_str(), &end, 10);
    if (*end != 0 || level < 1 || level > HighestInstallValidationLevel)
        ThrowUsage("--validate=" + *value + ": expected a level from 1 to " + std::to_string(HighestInstallValidationLevel) +
                   " (level 9 runs the module's uninstall; zrpb validate runs it)");
    return static_cast<int>(level);
}

std::map<std::string, ModuleReport> RefuseInvalidModules(const std::vector<kit::WString> &modules, int level,
                                                        double timeoutSeconds, IZRPBModuleInstallation *records)
{
    std::map<std::string, ModuleReport> refused;
    if (modules.empty()) return refused;
    ValidationRequest request;
    request.modules = modules;
    request.level = level;
    request.timeoutSeconds = timeoutSeconds;
    std::vector<Verdict> verdicts;
    for (const ModuleValidation &module : ValidateInWorkers(request)) {
        const std::vector<std::string> failed = module.FailedChecks();
        verdicts.push_back({module.path, level, ModuleRecordTimeNow(), failed.empty(), failed});
        if (failed.empty()) continue;
        ThrowIfFailed(records->RecordModuleOutcome(kit::BString(kit::FromUtf8(module.path)).Get(), ZRPBModuleFailedValidation, level),
                      "IZRPBModuleInstallation::RecordModuleOutcome");
        ModuleReport report;
        report.path = module.path;
        report.result = ModuleResult::Failed;
        report.outcome = ZRPBModuleFailedValidation;
        report.code = level;
        for (const ValidationResult &result : module.results)
            if (result.status == ValidationStatus::Failed) {
                report.reason = "failed its validation at level " + std::to_string(level) + ": " + result.check +
                                (result.plugin.empty() ? "" : " " + result.plugin) + ": " + result.reason;
                break;
            }
        refused.emplace(module.path, std::move(report));
    }
    // Every module validated has a record now, or gets one from the installation that follows.
    StoreVerdicts(ServerCatalogue(), verdicts);
    return refused;
}

} // namespace zrpb
