#include "registration/plugin_record.h"

#include "registration/sort_order.h"

#include <vector>

PluginRecord::PluginRecord() noexcept : sortOrder(UnsortedOrder) {}

void PluginRecord::RefreshSortOrder()
{
    const kit::WString *text = properties.Find(layout::SortOrder);
    sortOrder = text ? SortOrderFromText(text->c_str()) : UnsortedOrder;
}

namespace {

const kit::WString *FindText(const std::vector<CXmlNamedValue> &values, const WCHAR *name)
{
    for (const CXmlNamedValue &value : values)
        if (value.name == name) return &value.text;
    return nullptr;
}

// The sub keys of a plugin key, found by name as FindKey finds them: the first key of that
// name. The names looked for are ASCII, which no other bytes widen to, so matching the widened
// names matches the bytes as FindKey does; one pass over the sub keys serves every lookup.
class SubKeysByName {
public:
    explicit SubKeysByName(const CXmlRegistry &key) : m_subKeys(key.SubKeys()) {}
    const CXmlRegistry *Find(const WCHAR *name) const
    {
        for (const CXmlSubKey &subKey : m_subKeys)
            if (subKey.name == name) return &subKey.key;
        return nullptr;
    }

private:
    std::vector<CXmlSubKey> m_subKeys;
};

void DecodeTable(const CXmlRegistry *sub, CZRPBTextTable &table)
{
    if (!sub) return;
    for (const CXmlNamedValue &value : sub->Values()) table.Set(value.name.c_str(), value.text.c_str());
}

// The interfaces are the names of the values; their texts play no part.
void DecodeInterfaces(const CXmlRegistry *sub, CZRPBGuidSet &interfaces)
{
    if (!sub) return;
    std::vector<kit::WString> names;
    sub->EnumValueNames(names);
    for (const kit::WString &name : names) {
        GUID iid;
        if (SUCCEEDED(CLSIDFromString(name.c_str(), &iid))) interfaces.insert(iid);
    }
}

} // namespace

void DecodePluginRecord(const CXmlRegistry &key, PluginRecord &record)
{
    const std::vector<CXmlNamedValue> values = key.Values();
    for (const RecordTextField &entry : kRecordTexts) {
        const kit::WString *text = FindText(values, entry.name);
        record.*entry.field = text ? kit::BString(*text) : kit::BString(OLESTR(""), 0);
    }
    const SubKeysByName subKeys(key);
    DecodeTable(subKeys.Find(layout::VisibleNames), record.visibleNames);
    DecodeTable(subKeys.Find(layout::Descriptions), record.descriptions);
    DecodeTable(subKeys.Find(layout::Properties), record.properties);
    DecodeInterfaces(subKeys.Find(layout::Interfaces), record.interfaces);
    record.RefreshSortOrder();
}
