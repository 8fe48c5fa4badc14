#include "store/xml_registry.h"

#include "store/string_manager.h"
#include "store/xml_document.h"

#include <tinyxml.h>

namespace {

const char kKeys[] = "Keys";
const char kKey[] = "Key";
const char kValues[] = "Values";
const char kValue[] = "Value";
const char kId[] = "Id";
const char kContent[] = "Content";

// A missing attribute reads as the empty text.
const char *AttributeText(const TiXmlElement *element, const char *name)
{
    const char *text = element->Attribute(name);
    return text ? text : "";
}

kit::WString Wide(const char *utf8) { return CUtf8StringManager(utf8).GetUtf16(); }

std::string Utf8(const WCHAR *text) { return CUtf8StringManager(text).GetUtf8(); }

bool SameUnits(const WCHAR *a, const WCHAR *b)
{
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

TiXmlElement *AppendElement(TiXmlElement *parent, const char *name)
{
    return parent->InsertEndChild(TiXmlElement(name))->ToElement();
}

TiXmlElement *FindKey(TiXmlElement *keys, const std::string &name)
{
    for (TiXmlElement *key = keys->FirstChildElement(kKey); key; key = key->NextSiblingElement(kKey))
        if (name == AttributeText(key, kId)) return key;
    return nullptr;
}

// Values are matched in UTF-16, unit by unit.
TiXmlElement *FindValue(TiXmlElement *values, const WCHAR *name)
{
    const WCHAR *wanted = name ? name : OLESTR("");
    for (TiXmlElement *value = values->FirstChildElement(kValue); value; value = value->NextSiblingElement(kValue)) {
        CUtf8StringManager id(AttributeText(value, kId));
        if (SameUnits(id.GetUtf16(), wanted)) return value;
    }
    return nullptr;
}

void ListIds(const TiXmlElement *key, const char *container, const char *item, std::vector<kit::WString> &names)
{
    names.clear();
    if (!key) return;
    const TiXmlElement *items = key->FirstChildElement(container);
    if (!items) return;
    for (const TiXmlElement *e = items->FirstChildElement(item); e; e = e->NextSiblingElement(item))
        names.push_back(Wide(AttributeText(e, kId)));
}

bool IsEmptyName(const WCHAR *name) { return !name || !*name; }

} // namespace

CXmlRegistry::CXmlRegistry() noexcept = default;

CXmlRegistry::CXmlRegistry(DocumentPtr document, TiXmlElement *element, TiXmlElement *parent, std::string name)
    : m_document(std::move(document)), m_element(element), m_parent(parent), m_name(std::move(name))
{
}

void CXmlRegistry::MarkModified()
{
    if (m_document) m_document->MarkModified();
}

HRESULT CXmlRegistry::EnsureKey()
{
    if (m_element) return S_OK;
    if (!m_parent) return E_UNEXPECTED;
    TiXmlElement *keys = m_parent->FirstChildElement(kKeys);
    if (keys) {
        if (TiXmlElement *key = FindKey(keys, m_name)) {
            m_element = key;
            return S_OK;
        }
    } else {
        keys = AppendElement(m_parent, kKeys);
    }
    MarkModified();
    TiXmlElement *key = AppendElement(keys, kKey);
    key->SetAttribute(kId, m_name.c_str());
    m_element = key;
    return S_OK;
}

HRESULT CXmlRegistry::OpenKey(const WCHAR *name, CXmlRegistry &out)
{
    if (!m_element) return E_HANDLE;
    CXmlRegistry child(m_document, nullptr, m_element, Utf8(name));
    child.EnsureKey();
    out = std::move(child);
    return S_OK;
}

HRESULT CXmlRegistry::CreateKey(const WCHAR *name, CXmlRegistry &out)
{
    HRESULT hr = EnsureKey();
    if (FAILED(hr)) return hr;
    return OpenKey(name, out);
}

HRESULT CXmlRegistry::DeleteSubKey(const WCHAR *name)
{
    if (!m_element) return S_FALSE;
    TiXmlElement *keys = m_element->FirstChildElement(kKeys);
    if (!keys) return S_FALSE;
    TiXmlElement *key = FindKey(keys, Utf8(name));
    if (!key) return S_FALSE;
    MarkModified();
    keys->RemoveChild(key);
    return S_OK;
}

HRESULT CXmlRegistry::QueryValue(const WCHAR *name, kit::WString &text) const
{
    text.clear();
    if (!m_element) return S_FALSE;
    TiXmlElement *values = m_element->FirstChildElement(kValues);
    if (!values) return S_FALSE;
    TiXmlElement *value = FindValue(values, name);
    if (!value) return S_FALSE;
    text = Wide(AttributeText(value, kContent));
    return S_OK;
}

HRESULT CXmlRegistry::SetValue(const WCHAR *name, const WCHAR *text)
{
    if (FAILED(EnsureKey())) return E_UNEXPECTED;
    MarkModified();
    std::string content = Utf8(text);
    // The unnamed value is the key's own Content, which no lookup by name reaches.
    if (IsEmptyName(name)) {
        m_element->SetAttribute(kContent, content.c_str());
        return S_OK;
    }
    TiXmlElement *values = m_element->FirstChildElement(kValues);
    if (!values) values = AppendElement(m_element, kValues);
    if (TiXmlElement *value = FindValue(values, name)) {
        value->SetAttribute(kContent, content.c_str());
        return S_OK;
    }
    TiXmlElement *value = AppendElement(values, kValue);
    value->SetAttribute(kId, Utf8(name).c_str());
    value->SetAttribute(kContent, content.c_str());
    return S_OK;
}

HRESULT CXmlRegistry::DeleteValue(const WCHAR *name)
{
    if (!m_element) return S_FALSE;
    TiXmlElement *values = m_element->FirstChildElement(kValues);
    if (!values) return S_FALSE;
    TiXmlElement *value = FindValue(values, name);
    if (!value) return S_FALSE;
    // A removal is a change of its own, whether or not the same access also sets values.
    MarkModified();
    values->RemoveChild(value);
    return S_OK;
}

HRESULT CXmlRegistry::EnumValueNames(std::vector<kit::WString> &names) const
{
    ListIds(m_element, kValues, kValue, names);
    return S_OK;
}

HRESULT CXmlRegistry::EnumKeyNames(std::vector<kit::WString> &names) const
{
    ListIds(m_element, kKeys, kKey, names);
    return S_OK;
}

HRESULT CXmlRegistry::IsValid() const { return m_element ? S_OK : E_HANDLE; }

HRESULT CXmlRegistry::Save()
{
    if (!m_document) return E_HANDLE;
    return m_document->Save();
}
