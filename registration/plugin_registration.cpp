#include "registration/plugin_registration.h"

#include "registration/plugin_layout.h"

#include <vector>

kit::InterfaceTable CZRPBPluginRegistration::InterfaceTable() noexcept
{
    // Late-bound callers reach the reading face; the writing face exists only on objects
    // opened for writing.
    static const kit::InterfaceEntry entries[] = {
        kit::Serve<CZRPBPluginRegistration, IZRPBPluginInfo>(IID_IZRPBPluginInfo),
        kit::Serve<CZRPBPluginRegistration, IZRPBPluginInfo>(IID_IDispatch),
        kit::ServeIf<CZRPBPluginRegistration, IZRPBPluginRegistration, &CZRPBPluginRegistration::IsWritable>(
            IID_IZRPBPluginRegistration),
    };
    return entries;
}

namespace {

// Fills table from the values of the sub key name. A name that appears twice reads the
// first value's text both times, as the store finds it; the table keeps one entry.
void LoadTable(CXmlRegistry &key, const WCHAR *name, CZRPBTextTable &table)
{
    CXmlRegistry sub;
    if (FAILED(key.CreateKey(name, sub)) || FAILED(sub.IsValid())) return;
    std::vector<kit::WString> names;
    sub.EnumValueNames(names);
    kit::WString text;
    for (const kit::WString &valueName : names) {
        sub.QueryValue(valueName.c_str(), text);
        table.Set(valueName.c_str(), text.c_str());
    }
}

void LoadInterfaces(CXmlRegistry &key, CZRPBGuidSet &interfaces)
{
    CXmlRegistry sub;
    if (FAILED(key.CreateKey(layout::Interfaces, sub)) || FAILED(sub.IsValid())) return;
    std::vector<kit::WString> names;
    sub.EnumValueNames(names);
    for (const kit::WString &name : names) {
        GUID iid;
        if (SUCCEEDED(CLSIDFromString(name.c_str(), &iid))) interfaces.insert(iid);
    }
}

} // namespace

HRESULT CZRPBPluginRegistration::LoadFromKey(REFCLSID plugin, REFGUID category, bool readOnly, CXmlRegistry &key)
{
    ObjectLock lock(this);
    m_plugin = plugin;
    m_category = category;
    m_readOnly = readOnly;

    static const struct {
        const WCHAR *name;
        kit::BString CZRPBPluginRegistration::*field;
    } texts[] = {
        {layout::Company, &CZRPBPluginRegistration::m_company},
        {layout::Product, &CZRPBPluginRegistration::m_product},
        {layout::Copyright, &CZRPBPluginRegistration::m_copyright},
        {layout::Version, &CZRPBPluginRegistration::m_version},
    };
    kit::WString text;
    for (const auto &entry : texts) {
        key.QueryValue(entry.name, text);
        this->*entry.field = kit::BString(text);
    }

    LoadTable(key, layout::VisibleNames, m_visibleNames);
    LoadTable(key, layout::Descriptions, m_descriptions);
    LoadTable(key, layout::Properties, m_properties);
    LoadInterfaces(key, m_interfaces);
    return S_OK;
}
