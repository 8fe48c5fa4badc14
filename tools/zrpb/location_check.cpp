#include "tools/zrpb/location_check.h"

#include "tools/zrpb/location_check_platform.h"

namespace zrpb {

namespace {

bool IsSeparator(WCHAR c) { return c == '/' || c == '\\'; }

// The folder of path by its text, or empty at the top.
kit::WString ParentOf(const kit::WString &path)
{
    size_t end = path.size();
    while (end > 1 && IsSeparator(path[end - 1])) --end;
    while (end > 0 && !IsSeparator(path[end - 1])) --end;
    while (end > 1 && IsSeparator(path[end - 1])) --end;
    return path.substr(0, end);
}

} // namespace

std::string UntrustedReason(const UntrustedLocation &location)
{
    return "untrusted location: " + location.path + " can be changed by " + location.who;
}

LocationCheck::LocationCheck() : m_platform(MakeObjectLocationCheck()) {}

LocationCheck::~LocationCheck() = default;

std::optional<UntrustedLocation> LocationCheck::Check(const kit::WString &path, LocationRole role)
{
    const auto key = std::make_pair(path, role);
    const auto known = m_checked.find(key);
    if (known != m_checked.end()) return known->second;
    std::optional<UntrustedLocation> found = m_platform->Check(path, role);
    m_checked.emplace(key, found);
    return found;
}

std::optional<UntrustedLocation> LocationCheck::CheckModule(const kit::WString &module, const kit::WString &installedFolder)
{
    if (std::optional<UntrustedLocation> found = Check(module, LocationRole::ModuleFile)) return found;
    // The folders the search entered on its way down to the module: others who could add an
    // entry to any of them could plant a module, or a folder of modules, that it would enter.
    kit::WString top = installedFolder.empty() ? ParentOf(module) : installedFolder;
    while (top.size() > 1 && IsSeparator(top.back())) top.pop_back();
    for (kit::WString folder = ParentOf(module); folder.size() >= top.size() && !folder.empty(); folder = ParentOf(folder)) {
        if (std::optional<UntrustedLocation> found = Check(folder, LocationRole::InstalledFolder)) return found;
        if (folder.size() == top.size()) break;
    }
    return std::nullopt;
}

CheckedModules CheckModuleLocations(const std::vector<kit::WString> &modules, const kit::WString &installedFolder,
                                    bool allowUntrusted)
{
    CheckedModules checked;
    LocationCheck check;
    for (const kit::WString &module : modules) {
        std::optional<UntrustedLocation> found =
            check.CheckModule(module, installedFolder);
        if (found) checked.untrusted.emplace_back(module, std::move(*found));
        if (!found || allowUntrusted) checked.trusted.push_back(module);
    }
    return checked;
}

} // namespace zrpb
