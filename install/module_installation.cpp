#include "install/module_installation.h"

#include "install/installation_scope.h"
#include "install/module_changes.h"
#include "install/module_recording.h"
#include "install/module_run.h"
#include "kit/com_boundary.h"
#include "kit/text_conversion.h"
#include "store/module_record_file.h"
#include "store/registry_location.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <unordered_map>

namespace install {

namespace {

// The plugins the current records list, and how many modules list each: a module's earlier
// plugin loses its registration only when no other module's record still lists it.
class Registrants {
public:
    void Start(const ModuleRecords &records)
    {
        for (const ModuleRecord &record : records.modules) Put(record.path, record.plugins);
    }

    // The record of path lists plugins now.
    void Put(const std::string &path, const std::vector<ModulePlugin> &plugins)
    {
        std::vector<ModulePlugin> &listed = m_listed[path];
        for (const ModulePlugin &plugin : listed) --m_count[Key(plugin)];
        listed = plugins;
        for (const ModulePlugin &plugin : listed) ++m_count[Key(plugin)];
    }

    // Of what path's record lists, what now lists no longer and no other module's record lists.
    std::vector<ModulePlugin> Dropped(const std::string &path, const std::vector<ModulePlugin> &now) const
    {
        std::vector<ModulePlugin> dropped;
        const auto listed = m_listed.find(path);
        if (listed == m_listed.end()) return dropped;
        for (const ModulePlugin &plugin : listed->second) {
            if (std::find(now.begin(), now.end(), plugin) != now.end()) continue;
            const auto count = m_count.find(Key(plugin));
            if (count == m_count.end() || count->second <= 1) dropped.push_back(plugin);
        }
        return dropped;
    }

    // A record of an outcome other than installed keeps the plugins of the one before it
    // (PutModuleRecord).
    std::vector<ModulePlugin> Merged(const std::string &path, std::vector<ModulePlugin> plugins) const
    {
        const auto listed = m_listed.find(path);
        if (listed != m_listed.end())
            for (const ModulePlugin &plugin : listed->second)
                if (std::find(plugins.begin(), plugins.end(), plugin) == plugins.end()) plugins.push_back(plugin);
        return plugins;
    }

private:
    static std::string Key(const ModulePlugin &plugin) { return plugin.category + "\t" + plugin.plugin; }

    std::unordered_map<std::string, std::vector<ModulePlugin>> m_listed;
    std::unordered_map<std::string, size_t> m_count;
};

class ModuleInstallationSession final : public IModuleInstallationSession {
public:
    HRESULT InstallModule(BSTR path, LONG flags, LONG &outcome, LONG &code, bool &written) noexcept override
    {
        return kit::ComBoundary([&]() -> HRESULT {
            if (m_handingOver) return E_UNEXPECTED;
            std::vector<ModulePlugin> earlier;
            const bool drop = (flags & ZRPBInstallDropUnregistered) != 0;
            // A module's earlier version is what was recorded before this installation ran it;
            // what it registered and another module's record lists stays.
            if (drop) earlier = Earlier().Dropped(kit::ToUtf8(path), {});
            const ModuleOutcome result = install::RunModule(path, InstallTrace(0), m_scope, drop ? &earlier : nullptr,
                                                                 ModuleLoading::ByFullPath);
            outcome = result.result;
            code = result.code;
            written = m_scope.AllWritten();
            return S_OK;
        });
    }

    HRESULT RunModule(BSTR path, LONG, LONG &outcome, LONG &code, std::string &changes) noexcept override
    {
        return kit::ComBoundary([&]() -> HRESULT {
            if (m_applying) return E_UNEXPECTED;
            m_handingOver = true;
            ModuleChanges made;
            const ModuleOutcome result = HandOverModule(path, InstallTrace(0), m_scope, made);
            outcome = result.result;
            code = result.code;
            changes = PrintModuleChanges(made);
            return S_OK;
        });
    }

    HRESULT ApplyChanges(std::string_view bytes, LONG flags) noexcept override
    {
        return kit::ComBoundary([&]() -> HRESULT {
            if (m_handingOver) return E_UNEXPECTED;
            m_applying = true;
            ModuleChanges changes;
            if (!ParseModuleChanges(bytes, changes)) return E_INVALIDARG;
            for (const CCatalogueOperation &operation : changes.operations) ZRPB_RETURN_IF_FAILED(m_scope.Apply(operation));
            ModuleRecord &record = changes.record;
            Registrants &registrants = Earlier();
            // Before the record is taken, so that no record claims a catalogue without the removals.
            if ((flags & ZRPBInstallDropUnregistered) && record.outcome == ZRPBModuleInstalled)
                for (const ModulePlugin &plugin : registrants.Dropped(record.path, record.plugins))
                    ZRPB_RETURN_IF_FAILED(m_scope.Apply(CCatalogueOperation::Remove({plugin.category, plugin.plugin})));
            std::vector<ModulePlugin> listed = record.plugins;
            if (record.outcome != ZRPBModuleInstalled) listed = registrants.Merged(record.path, listed);
            registrants.Put(record.path, listed);
            m_scope.Record(std::move(record));
            m_scope.WriteIfDue();
            return S_OK;
        });
    }

    HRESULT RecordOutcome(BSTR path, LONG outcome, LONG code, BSTR reason) noexcept override
    {
        return kit::ComBoundary([&]() -> HRESULT {
            if (m_handingOver) return E_UNEXPECTED;
            ModuleRecord record = NewModuleRecord(path, outcome, code, {});
            if (reason) record.reason = kit::ToUtf8(reason);
            Registrants &registrants = Earlier();
            registrants.Put(record.path, registrants.Merged(record.path, {}));
            m_scope.Record(std::move(record));
            m_scope.WriteIfDue();
            return S_OK;
        });
    }

    HRESULT Finish() noexcept override { return m_scope.Finish(); }

private:
    // The records as the installation found them, read once, then kept up with what it records.
    Registrants &Earlier()
    {
        if (!m_earlierRead) {
            m_earlierRead = true;
            ModuleRecords records;
            (void)ReadModuleRecords(GetRegistryPath(), records);
            m_registrants.Start(records);
        }
        return m_registrants;
    }

    InstallationScope m_scope;
    bool m_earlierRead = false;
    bool m_handingOver = false;
    bool m_applying = false;
    Registrants m_registrants;
};

std::unique_ptr<IModuleInstallationSession> Begin() noexcept
{
    return std::unique_ptr<IModuleInstallationSession>(new (std::nothrow) ModuleInstallationSession);
}

HRESULT RecordOutcome(BSTR path, LONG outcome, LONG code, BSTR reason) noexcept
{
    return kit::ComBoundary([&]() {
        ModuleRecord record = NewModuleRecord(path, outcome, code, {});
        if (reason) record.reason = kit::ToUtf8(reason);
        return UpdateModuleRecords(GetRegistryPath(), [&](ModuleRecords &records) { PutModuleRecord(records, record); });
    });
}

HRESULT Forget(BSTR path) noexcept
{
    return kit::ComBoundary([&]() {
        const std::string name = kit::ToUtf8(path);
        bool removed = false;
        const HRESULT hr = UpdateModuleRecords(GetRegistryPath(), [&](ModuleRecords &records) { removed = records.Remove(name); });
        return FAILED(hr) ? hr : removed ? S_OK : S_FALSE;
    });
}

// Case aside, as the catalogue's keys are matched.
bool SameGuidText(const std::string &left, const std::string &right) noexcept
{
    return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// Takes the plugin out of the records that list it; false when none does.
bool ForgetPluginIn(ModuleRecords &records, const std::string &plugin, const std::string &category)
{
    bool removed = false;
    for (ModuleRecord &record : records.modules) {
        const auto listed = std::remove_if(record.plugins.begin(), record.plugins.end(), [&](const ModulePlugin &entry) {
            return SameGuidText(entry.plugin, plugin) && SameGuidText(entry.category, category);
        });
        removed = removed || listed != record.plugins.end();
        record.plugins.erase(listed, record.plugins.end());
    }
    return removed;
}

HRESULT ForgetPlugin(const std::string &plugin, const std::string &category) noexcept
{
    return kit::ComBoundary([&]() -> HRESULT {
        const kit::WString catalogue = GetRegistryPath();
        // Read first, so that records that do not list the plugin are not written at all.
        ModuleRecords found;
        ZRPB_RETURN_IF_FAILED(ReadModuleRecords(catalogue, found));
        if (!ForgetPluginIn(found, plugin, category)) return S_FALSE;
        bool removed = false;
        const HRESULT hr = UpdateModuleRecords(catalogue, [&](ModuleRecords &records) {
            removed = ForgetPluginIn(records, plugin, category);
        });
        return FAILED(hr) ? hr : removed ? S_OK : S_FALSE;
    });
}

const ModuleInstallationRunner Runner = {&Begin, &RecordOutcome, &Forget, &ForgetPlugin};

} // namespace

const ModuleInstallationRunner &TheModuleInstallationRunner() noexcept { return Runner; }

} // namespace install
