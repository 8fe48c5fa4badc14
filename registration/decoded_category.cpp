#include "registration/decoded_category.h"

#include "registration/sort_order.h"
#include "store/shared_forms.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <unordered_map>

namespace {

// Puts the records in the order an enumeration first walks them, and their texts into one
// block, each record's side by side, in the same order: a walk of many records then reads
// both from one end to the other, instead of from wherever each was allocated among
// everything else decoded.
void Arrange(DecodedCategory &decoded)
{
    constexpr size_t kNotPlaced = static_cast<size_t>(-1);
    std::vector<size_t> placed(decoded.records.size(), kNotPlaced);
    std::vector<PluginRecord> arranged;
    arranged.reserve(decoded.records.size());
    for (size_t &index : decoded.order) {
        if (placed[index] == kNotPlaced) {
            placed[index] = arranged.size();
            arranged.push_back(std::move(decoded.records[index]));
        }
        index = placed[index];
    }
    decoded.records = std::move(arranged);

    size_t units = 0;
    for (const PluginRecord &record : decoded.records)
        for (const RecordTextField &text : kRecordTexts) units += (record.*text.field).Length() + 1;
    decoded.texts.resize(units);
    OLECHAR *next = decoded.texts.data();
    for (PluginRecord &record : decoded.records) {
        for (const RecordTextField &text : kRecordTexts) {
            RecordText &field = record.*text.field;
            const UINT length = field.Length();
            if (length) std::copy(field.Get(), field.Get() + length, next);
            next[length] = 0;
            field.View(next, length);
            next += length + 1;
        }
    }
}

boost::shared_ptr<const DecodedCategory> Decode(REFGUID category, const CXmlRegistry &categoryKey)
{
    auto decoded = boost::make_shared<DecodedCategory>();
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
                     [](const Entry &a, const Entry &b) { return SortsBefore(a.sortOrder, b.sortOrder); });
    decoded->order.reserve(entries.size());
    for (const Entry &entry : entries) decoded->order.push_back(entry.record);
    Arrange(*decoded);
    return decoded;
}

} // namespace

boost::shared_ptr<const DecodedCategory> DecodeCategory(REFGUID category, const CXmlRegistry &categoryKey)
{
    CSharedForms *forms = categoryKey.SharedForms();
    const TiXmlElement *element = categoryKey.Element();
    if (!forms || !element) return Decode(category, categoryKey);
    // The key's element names the key within its version for as long as the version lives, and
    // its name is the category's text, so it stands for the category too.
    return forms->Get<DecodedCategory>(element, [&] { return Decode(category, categoryKey); });
}

boost::shared_ptr<const PluginRecord> RecordAt(const boost::shared_ptr<const DecodedCategory> &decoded, size_t index)
{
    return boost::shared_ptr<const PluginRecord>(decoded, &decoded->records[decoded->order[index]]);
}
