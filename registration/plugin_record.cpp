#include "registration/plugin_record.h"

#include "registration/sort_order.h"
#include "store/catalogue_layout.h"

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

void DecodeTable(const CXmlRegistry &key, const WCHAR *name, CZRPBTextTable &table)
{
    CXmlRegistry sub;
    if (key.FindKey(name, sub) != S_OK) return;
    for (const CXmlNamedValue &value : sub.Values()) table.Set(value.name.c_str(), value.text.c_str());
}

void DecodeInterfaces(const CXmlRegistry &key, CZRPBGuidSet &interfaces)
{
    CXmlRegistry sub;
    if (key.FindKey(layout::Interfaces, sub) != S_OK) return;
    for (const CXmlNamedValue &value : sub.Values()) {
        GUID iid;
        if (SUCCEEDED(CLSIDFromString(value.name.c_str(), &iid))) interfaces.insert(iid);
    }
}

} // namespace

void DecodePluginRecord(const CXmlRegistry &key, PluginRecord &record)
{
    static const struct {
        const WCHAR *name;
        kit::BString PluginRecord::*field;
    } texts[] = {
        {layout::Company, &PluginRecord::company},
        {layout::Product, &PluginRecord::product},
        {layout::Copyright, &PluginRecord::copyright},
        {layout::Version, &PluginRecord::version},
    };
    const std::vector<CXmlNamedValue> values = key.Values();
    for (const auto &entry : texts) {
        const kit::WString *text = FindText(values, entry.name);
        record.*entry.field = text ? kit::BString(*text) : kit::BString(OLESTR(""), 0);
    }
    DecodeTable(key, layout::VisibleNames, record.visibleNames);
    DecodeTable(key, layout::Descriptions, record.descriptions);
    DecodeTable(key, layout::Properties, record.properties);
    DecodeInterfaces(key, record.interfaces);
    record.RefreshSortOrder();
}
