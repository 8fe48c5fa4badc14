#include "tools/zrpb/untrusted_modules.h"

#include "tools/zrpb/com_session.h"
#include "tools/zrpb/command_error.h"
#include "tools/zrpb/console.h"

#include "kit/bstr.h"
#include "kit/text_conversion.h"

#include <ZRPluginBase.h>

namespace zrpb {

namespace {

// The refused modules grouped by their reason, in the order of the search: a folder that
// others can change refuses every module in it for the same reason, said once.
std::vector<std::pair<std::string, std::vector<kit::WString>>> ByReason(const CheckedModules &checked)
{
    std::vector<std::pair<std::string, std::vector<kit::WString>>> groups;
    for (const auto &[module, location] : checked.untrusted) {
        const std::string reason = UntrustedReason(location);
        if (groups.empty() || groups.back().first != reason) groups.push_back({reason, {}});
        groups.back().second.push_back(module);
    }
    return groups;
}

std::string ModulesText(size_t count) { return CountText(count) + (count == 1 ? " module" : " modules"); }

} // namespace

void RecordUntrustedModules(const CheckedModules &checked)
{
    if (checked.untrusted.empty()) return;
    const ComApartment apartment;
    const kit::ComPtr<IZRPBRegistration> service = CreateRegistrationService();
    kit::ComPtr<IZRPBModuleInstallation2> records;
    ThrowIfFailed(service.QueryInterface(IID_IZRPBModuleInstallation2, records), "QueryInterface(IZRPBModuleInstallation2)");
    for (const auto &[module, location] : checked.untrusted)
        ThrowIfFailed(records->RecordModuleOutcomeWithReason(kit::BString(module).Get(), ZRPBModuleUntrusted, 0,
                                                             kit::BString(kit::FromUtf8(UntrustedReason(location))).Get()),
                      "IZRPBModuleInstallation2::RecordModuleOutcomeWithReason");
}

std::vector<ModuleReport> UntrustedReports(const CheckedModules &checked)
{
    std::vector<ModuleReport> reports;
    for (const auto &[module, location] : checked.untrusted) {
        ModuleReport report;
        report.path = kit::ToUtf8(module);
        report.result = ModuleResult::Untrusted;
        report.reason = UntrustedReason(location);
        report.outcome = ZRPBModuleUntrusted;
        reports.push_back(std::move(report));
    }
    return reports;
}

void WriteUntrustedLines(const CheckedModules &checked, bool allowed)
{
    for (const auto &[reason, modules] : ByReason(checked)) {
        const std::string which = modules.size() == 1 ? kit::ToUtf8(modules[0]) + ": " : "";
        const std::string count = modules.size() == 1 ? "" : " (" + ModulesText(modules.size()) + ")";
        if (allowed)
            WriteOut(which + reason + count + "; loaded anyway (--allow-untrusted)\n");
        else
            WriteError("zrpb install: " + which + reason + count + "; not loaded\n");
    }
}

std::string StoppedSummary(const CheckedModules &checked)
{
    return ModulesText(checked.trusted.size() + checked.untrusted.size()) + ": none loaded, " +
           CountText(checked.untrusted.size()) + " untrusted\n";
}

std::string WithUntrustedLoaded(std::string summary, const CheckedModules &checked)
{
    if (checked.untrusted.empty()) return summary;
    if (!summary.empty() && summary.back() == '\n') summary.pop_back();
    return summary + "; " + ModulesText(checked.untrusted.size()) + " from untrusted locations loaded anyway\n";
}

} // namespace zrpb
