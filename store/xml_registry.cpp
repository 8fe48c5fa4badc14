#include "store/xml_registry.h"

#include "store/catalogue_layout.h"
#include "store/key_index.h"
#include "store/string_manager.h"

#include <boost/make_shared.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

using layout::kContentAttribute;
using layout::kIdAttribute;
constexpr const char *kKeys = layout::kKeysElement;
constexpr const char *kKey = layout::kKeyElement;
constexpr const char *kValues = layout::kValuesElement;
constexpr const char *kValue = layout::kValueElement;
constexpr const char *kId = kIdAttribute;
constexpr const char *kContent = kContentAttribute;

// A missing attribute reads as the empty text.
const char *AttributeText(const TiXmlElement *element, const char *name)
{
    const char *text = element->Attribute(name);
    return text ? text : "";
}

// Texts of the catalogue are mostly ASCII, which widens unit for unit.
kit::WString Wide(const char *utf8)
{
    const char *end = utf8;
    while (*end && static_cast<unsigned char>(*end) < 0x80) ++end;
    if (!*end) return kit::WString(utf8, end);
    return CUtf8StringManager(utf8).GetUtf16();
}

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
    : m_document(std::move(document)),
      m_element(element),
      m_parent(parent),
      m_generation(m_document ? m_document->Trail().Generation() : 0),
      m_name(std::move(name))
{
}

CXmlRegistry CXmlRegistry::OnTree(TiXmlElement *element) noexcept
{
    CXmlRegistry handle;
    handle.m_element = element;
    return handle;
}

CXmlRegistry CXmlRegistry::OnTree(TiXmlElement *element, CSharedForms *forms) noexcept
{
    CXmlRegistry handle = OnTree(element);
    handle.m_changedForms = forms;
    return handle;
}

std::type_index CXmlRegistry::KeyIndexForm() noexcept { return KeyIndexType(); }

TiXmlElement *CXmlRegistry::Element() const
{
    Follow();
    return m_element;
}

CSharedForms *CXmlRegistry::SharedForms() const noexcept { return m_document ? m_document->SharedForms() : m_changedForms; }

HRESULT CXmlRegistry::LoadStatus() const noexcept { return m_document ? m_document->LoadStatus() : E_HANDLE; }

void CXmlRegistry::Follow() const
{
    if (!m_document) return;
    const CElementTrail &trail = m_document->Trail();
    if (m_generation == trail.Generation()) return;
    m_element = trail.Follow(m_element, m_generation);
    m_parent = trail.Follow(m_parent, m_generation);
    m_generation = trail.Generation();
}

void CXmlRegistry::PrepareChange()
{
    Follow();
    if (!m_document || !m_document->SharesVersion()) return;
    m_document->Xml();
    Follow();
}

void CXmlRegistry::MarkModified()
{
    if (m_document) m_document->MarkModified();
}

HRESULT CXmlRegistry::EnsureKey()
{
    Follow();
    if (m_element) return S_OK;
    if (!m_parent) return E_UNEXPECTED;
    TiXmlElement *keys = m_parent->FirstChildElement(kKeys);
    if (keys) {
        if (TiXmlElement *key = FindKeyElement(keys, m_name, SharedForms())) {
            m_element = key;
            return S_OK;
        }
    }
    PrepareChange();
    keys = m_parent->FirstChildElement(kKeys);
    if (!keys) keys = AppendElement(m_parent, kKeys);
    MarkModified();
    TiXmlElement *key = AppendElement(keys, kKey);
    key->SetAttribute(kId, m_name.c_str());
    if (KeyIndex *index = IndexToChange(m_changedForms, keys)) index->emplace(AttributeText(key, kId), key);
    m_element = key;
    return S_OK;
}

HRESULT CXmlRegistry::OpenKey(const WCHAR *name, CXmlRegistry &out)
{
    Follow();
    if (!m_element) return E_HANDLE;
    return OpenKey(Utf8(name), out);
}

HRESULT CXmlRegistry::OpenKey(std::string_view name, CXmlRegistry &out)
{
    Follow();
    if (!m_element) return E_HANDLE;
    CXmlRegistry child(m_document, nullptr, m_element, std::string(name));
    child.m_changedForms = m_changedForms;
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

HRESULT CXmlRegistry::DeleteSubKey(const WCHAR *name) { return DeleteSubKey(Utf8(name)); }

HRESULT CXmlRegistry::DeleteSubKey(std::string_view name)
{
    Follow();
    if (!m_element) return S_FALSE;
    TiXmlElement *keys = m_element->FirstChildElement(kKeys);
    if (!keys) return S_FALSE;
    if (!FindKeyElement(keys, name, SharedForms())) return S_FALSE;
    PrepareChange();
    keys = m_element->FirstChildElement(kKeys);
    MarkModified();
    TiXmlElement *gone = FindKeyElement(keys, name, SharedForms());
    // A later key of the same name may now be the first: the list's index is made again.
    if (m_changedForms) m_changedForms->Forget(keys);
    ForgetFormsWithin(m_changedForms, gone);
    keys->RemoveChild(gone);
    return S_OK;
}

HRESULT CXmlRegistry::PutSubKey(std::string_view name, const TiXmlElement &key)
{
    Follow();
    if (!m_element) return E_HANDLE;
    PrepareChange();
    MarkModified();
    TiXmlElement *keys = m_element->FirstChildElement(kKeys);
    if (!keys) keys = AppendElement(m_element, kKeys);
    KeyIndex *index = IndexToChange(m_changedForms, keys);
    TiXmlNode *put = nullptr;
    if (TiXmlElement *existing = FindKeyElement(keys, name, SharedForms())) {
        if (index) index->erase(name);
        ForgetFormsWithin(m_changedForms, existing);
        put = keys->ReplaceChild(existing, key);
    } else {
        put = keys->InsertEndChild(key);
    }
    if (index && put && put->ToElement()) {
        // The index names the first key of each name; a copy named otherwise than name may not be.
        if (name == AttributeText(put->ToElement(), kId))
            index->emplace(AttributeText(put->ToElement(), kId), put->ToElement());
        else
            m_changedForms->Forget(keys);
    }
    return S_OK;
}

HRESULT CXmlRegistry::QueryValue(const WCHAR *name, kit::WString &text) const
{
    text.clear();
    Follow();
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
    PrepareChange();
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
    Follow();
    if (!m_element) return S_FALSE;
    TiXmlElement *values = m_element->FirstChildElement(kValues);
    if (!values) return S_FALSE;
    if (!FindValue(values, name)) return S_FALSE;
    PrepareChange();
    values = m_element->FirstChildElement(kValues);
    // A removal is a change of its own, whether or not the same access also sets values.
    MarkModified();
    values->RemoveChild(FindValue(values, name));
    return S_OK;
}

HRESULT CXmlRegistry::EnumValueNames(std::vector<kit::WString> &names) const
{
    ListIds(Element(), kValues, kValue, names);
    return S_OK;
}

HRESULT CXmlRegistry::EnumKeyNames(std::vector<kit::WString> &names) const
{
    ListIds(Element(), kKeys, kKey, names);
    return S_OK;
}

HRESULT CXmlRegistry::IsValid() const { return Element() ? S_OK : E_HANDLE; }

HRESULT CXmlRegistry::FindKey(const WCHAR *name, CXmlRegistry &out) const
{
    if (!Element()) {
        out = CXmlRegistry();
        return S_FALSE;
    }
    return FindKey(Utf8(name), out);
}

HRESULT CXmlRegistry::FindKey(std::string_view name, CXmlRegistry &out) const
{
    TiXmlElement *element = Element();
    TiXmlElement *keys = element ? element->FirstChildElement(kKeys) : nullptr;
    TiXmlElement *key = keys ? FindKeyElement(keys, name, SharedForms()) : nullptr;
    if (!key) {
        out = CXmlRegistry();
        return S_FALSE;
    }
    CSharedForms *changedForms = m_changedForms;
    out = CXmlRegistry(m_document, key, element, std::string(AttributeText(key, kId)));
    out.m_changedForms = changedForms;
    return S_OK;
}

std::vector<CXmlSubKey> CXmlRegistry::SubKeys() const
{
    std::vector<CXmlSubKey> subKeys;
    TiXmlElement *element = Element();
    TiXmlElement *keys = element ? element->FirstChildElement(kKeys) : nullptr;
    if (!keys) return subKeys;
    // Names are matched as OpenKey matches them, byte for byte.
    std::unordered_map<std::string_view, TiXmlElement *> firstOfName;
    for (TiXmlElement *key = keys->FirstChildElement(kKey); key; key = key->NextSiblingElement(kKey)) {
        const char *id = AttributeText(key, kId);
        TiXmlElement *first = firstOfName.try_emplace(id, key).first->second;
        subKeys.push_back({Wide(id), CXmlRegistry(m_document, first, element, id)});
        subKeys.back().key.m_changedForms = m_changedForms;
    }
    return subKeys;
}

std::vector<CXmlNamedValue> CXmlRegistry::Values() const
{
    std::vector<CXmlNamedValue> values;
    TiXmlElement *element = Element();
    TiXmlElement *container = element ? element->FirstChildElement(kValues) : nullptr;
    if (!container) return values;
    // Names are matched as QueryValue matches them, in UTF-16. Keys hold a handful of values,
    // so the earlier ones are searched in place.
    for (TiXmlElement *value = container->FirstChildElement(kValue); value; value = value->NextSiblingElement(kValue)) {
        kit::WString name = Wide(AttributeText(value, kId));
        const CXmlNamedValue *first = nullptr;
        for (const CXmlNamedValue &earlier : values)
            if (earlier.name == name) {
                first = &earlier;
                break;
            }
        kit::WString text = first ? first->text : Wide(AttributeText(value, kContent));
        values.push_back({std::move(name), std::move(text)});
    }
    return values;
}

HRESULT CXmlRegistry::Save()
{
    if (!m_document) return E_HANDLE;
    return m_document->Save();
}

void CXmlRegistry::DiscardChanges() noexcept
{
    if (m_document) m_document->DiscardChanges();
}
