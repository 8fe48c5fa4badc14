#include "install/module_recording.h"

#include "kit/text_conversion.h"

#include <ZRPluginBase.h>

#include <algorithm>

namespace install {

ModuleRecord NewModuleRecord(LPCWSTR path, LONG outcome, LONG code, std::vector<ModulePlugin> plugins)
{
    ModuleRecord record;
    record.path = kit::ToUtf8(path);
    const kit::WString file(path);
    // A module that is gone or unreadable by now is recorded with what is known: its next run
    // finds the stamp changed and tries it again.
    if (ModuleFileStamp(file, record.size, record.modified)) (void)ModuleFileHash(file, record.hash);
    record.when = ModuleRecordTimeNow();
    record.outcome = outcome;
    record.code = code;
    record.plugins = std::move(plugins);
    return record;
}

void PutModuleRecord(ModuleRecords &records, ModuleRecord record)
{
    if (record.outcome != ZRPBModuleInstalled)
        if (const ModuleRecord *earlier = records.Find(record.path))
            for (const ModulePlugin &plugin : earlier->plugins)
                if (std::find(record.plugins.begin(), record.plugins.end(), plugin) == record.plugins.end())
                    record.plugins.push_back(plugin);
    records.Put(std::move(record));
}

} // namespace install
