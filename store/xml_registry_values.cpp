// CXmlRegistry::SetValues: many values of one key set at once. SetValue finds each name by
// looking through every value the key holds, which for a plugin of many properties made its
// commit grow with the square of their number; here the key's values are indexed once.
#include "store/xml_registry.h"

#include "store/catalogue_layout.h"
#include "store/string_manager.h"

#include <unordered_map>

namespace {

const char *AttributeText(const TiXmlElement *element, const char *name)
{
    const char *text = element->Attribute(name);
    return text ? text : "";
}

TiXmlElement *AppendElement(TiXmlElement *parent, const char *name)
{
    return parent->InsertEndChild(TiXmlElement(name))->ToElement();
}

} // namespace

HRESULT CXmlRegistry::SetValues(const std::vector<std::pair<const WCHAR *, const WCHAR *>> &values)
{
    if (values.empty()) return S_OK;
    if (FAILED(EnsureKey())) return E_UNEXPECTED;
    PrepareChange();
    MarkModified();
    // Made only for a named value, as SetValue makes it.
    TiXmlElement *container = m_element->FirstChildElement(layout::kValuesElement);
    // Names compare in UTF-16, unit by unit, as SetValue's lookup does; the first of a name
    // is the one changed.
    std::unordered_map<kit::WString, TiXmlElement *> byName;
    for (TiXmlElement *value = container ? container->FirstChildElement(layout::kValueElement) : nullptr; value;
         value = value->NextSiblingElement(layout::kValueElement))
        byName.emplace(CUtf8StringManager(AttributeText(value, layout::kIdAttribute)).GetUtf16(), value);
    for (const auto &[name, text] : values) {
        const std::string content = CUtf8StringManager(text).GetUtf8();
        // The unnamed value is the key's own Content, which no lookup by name reaches.
        if (!name || !*name) {
            m_element->SetAttribute(layout::kContentAttribute, content.c_str());
            continue;
        }
        TiXmlElement *&value = byName[kit::WString(name)];
        if (!value) {
            if (!container) container = AppendElement(m_element, layout::kValuesElement);
            value = AppendElement(container, layout::kValueElement);
            CUtf8StringManager id(name);
            value->SetAttribute(layout::kIdAttribute, id.GetUtf8());
        }
        value->SetAttribute(layout::kContentAttribute, content.c_str());
    }
    return S_OK;
}
