#include "registration/decoded_category.h"

#include "registration/plugin_key.h"
#include "store/shared_forms.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace {

std::shared_ptr<const DecodedCategory> Decode(REFGUID category, const CXmlRegistry &categoryKey)
{
    auto decoded = std::make_shared<DecodedCategory>();
    struct Entry {
        LONG sortOrder;
        size_t record;
    };
    std::vector<Entry> entries;
    // SubKeys binds a duplicated name to its first key: one record serves each listing.
    std::unordered_map<const TiXmlElement *, size_t> recordOfKey;
    const std::vector<CXmlSubKey> subKeys = categoryKey.SubKeys();
    decoded->records.reserve(subKeys.size());
    entries.reserve(subKeys.size());
    recordOfKey.reserve(subKeys.size());
    for (const CXmlSubKey &subKey : subKeys) {
        GUID plugin;
        if (FAILED(CLSIDFromString(subKey.name.c_str(), &plugin))) continue;
        const auto [known, isNew] = recordOfKey.try_emplace(subKey.key.Element(), decoded->records.size());
        if (isNew) {
            PluginRecord &record = decoded->records.emplace_back();
            record.plugin = plugin;
            record.category = category;
            DecodePluginRecord(subKey.key, record);
        }
        entries.push_back({decoded->records[known->second].sortOrder, known->second});
    }
    // Stable: plugins of one sort order keep the order of the file.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.sortOrder < b.sortOrder; });
    decoded->order.reserve(entries.size());
    for (const Entry &entry : entries) decoded->order.push_back(entry.record);
    return decoded;
}

} // namespace

std::shared_ptr<const DecodedCategory> DecodeCategory(REFGUID category, const CXmlRegistry &categoryKey)
{
    CSharedForms *forms = categoryKey.SharedForms();
    const TiXmlElement *element = categoryKey.Element();
    if (!forms || !element) return Decode(category, categoryKey);
    // The key's element names the key within its version for as long as the version lives.
    WCHAR guid[GuidTextBuffer];
    if (StringFromGUID2(category, guid, GuidTextBuffer) == 0) return Decode(category, categoryKey);
    std::string name = "plugins " + std::to_string(reinterpret_cast<uintptr_t>(element)) + " ";
    for (const WCHAR *unit = guid; *unit; ++unit) name += static_cast<char>(*unit);
    return forms->Get<DecodedCategory>(name, [&] { return Decode(category, categoryKey); });
}

std::shared_ptr<const PluginRecord> RecordAt(const std::shared_ptr<const DecodedCategory> &decoded, size_t index)
{
    return std::shared_ptr<const PluginRecord>(decoded, &decoded->records[decoded->order[index]]);
}
