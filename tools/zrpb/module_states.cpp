#include "tools/zrpb/module_states.h"

#include "tools/zrpb/install_plan.h"

#include "kit/handles.h"
#include "kit/text_conversion.h"

#include <ZRPluginBase.h>

#include <algorithm>
#include <cstdio>

namespace zrpb {

namespace {

bool IsDotEntry(const WCHAR *name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// Whether the folder can prove a module gone: it is there, can be read, and holds something.
// An empty folder where modules were recorded is what a mount point with nothing mounted looks
// like, and proves nothing either.
bool FolderReadable(const std::string &folder)
{
    const kit::WString path = kit::FromUtf8(folder);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    WIN32_FIND_DATAW entry{};
    const kit::FindHandle search(FindFirstFileW((path + kit::FromUtf8("/*")).c_str(), &entry));
    if (!search.IsValid()) return false;
    do {
        if (!IsDotEntry(entry.cFileName)) return true;
    } while (FindNextFileW(search.Get(), &entry));
    return false;
}

bool Contains(const std::vector<ModulePlugin> &plugins, const ModulePlugin &plugin)
{
    return std::find(plugins.begin(), plugins.end(), plugin) != plugins.end();
}

} // namespace

const char *StateName(ModuleState state)
{
    switch (state) {
    case ModuleState::Installed:
        return "installed";
    case ModuleState::Quarantined:
        return "quarantined";
    case ModuleState::Untrusted:
        return "untrusted";
    case ModuleState::Changed:
        return "changed";
    case ModuleState::Gone:
        return "gone";
    case ModuleState::FolderMissing:
        return "folder missing";
    }
    return "";
}

std::string FolderOf(const std::string &modulePath)
{
    const size_t slash = modulePath.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : modulePath.substr(0, slash);
}

std::vector<ModuleStatus> ModuleStates(const ModuleRecords &records)
{
    std::vector<ModuleStatus> states;
    for (const ModuleRecord &record : records.modules) {
        ModuleStatus status{&record, ModuleState::Installed};
        const kit::WString path = kit::FromUtf8(record.path);
        uint64_t size = 0, modified = 0;
        if (!ModuleFileStamp(path, size, modified))
            status.state = FolderReadable(FolderOf(record.path)) ? ModuleState::Gone : ModuleState::FolderMissing;
        else if (!UnchangedSince(path, record))
            status.state = ModuleState::Changed;
        else if (record.outcome == ZRPBModuleUntrusted)
            status.state = ModuleState::Untrusted;
        else if (record.outcome != ZRPBModuleInstalled)
            status.state = ModuleState::Quarantined;
        states.push_back(status);
    }
    return states;
}

std::vector<OrphanedPlugin> PluginsOfGoneModules(const std::vector<ModuleStatus> &states,
                                                 const std::vector<ModulePlugin> &registered)
{
    std::vector<ModulePlugin> claimed;
    for (const ModuleStatus &status : states)
        if (status.state != ModuleState::Gone) claimed.insert(claimed.end(), status.record->plugins.begin(), status.record->plugins.end());
    std::vector<OrphanedPlugin> orphans;
    for (const ModuleStatus &status : states) {
        if (status.state != ModuleState::Gone) continue;
        for (const ModulePlugin &plugin : status.record->plugins)
            if (Contains(registered, plugin) && !Contains(claimed, plugin)) orphans.push_back({plugin, status.record->path});
    }
    return orphans;
}

std::string UtcText(uint64_t filetime, bool iso)
{
    // Days since 1601-01-01 to a civil date (the proleptic Gregorian calendar).
    const uint64_t seconds = filetime / 10000000ull;
    long long days = static_cast<long long>(seconds / 86400) - 134774; // to days since 1970-01-01
    const unsigned secondOfDay = static_cast<unsigned>(seconds % 86400);
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long long year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    char text[32];
    std::snprintf(text, sizeof text, iso ? "%04lld-%02u-%02uT%02u:%02u:%02uZ" : "%04lld-%02u-%02u %02u:%02u:%02u", year,
                  month, day, secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
    return text;
}

} // namespace zrpb
