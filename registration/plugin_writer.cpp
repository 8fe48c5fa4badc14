// The writing face of the description object and its commit.
#include "registration/plugin_registration.h"

#include "kit/com_boundary.h"
#include "kit/guid_text.h"
#include "registration/error_origin.h"
#include "registration/plugin_key.h"
#include "store/catalogue_layout.h"
#include "registration/text_argument.h"
#include "registration/xml_characters.h"

#include <vector>

template <class Body>
HRESULT CZRPBPluginRegistration::Write(const char *method, Body &&body) noexcept
{
    return kit::ComBoundary(ModuleOrigin(IID_IZRPBPluginRegistration, method), [&]() -> HRESULT {
        ObjectLock lock(this);
        if (m_readOnly) return E_UNEXPECTED;
        return body();
    });
}

HRESULT CZRPBPluginRegistration::SetText(const char *method, TextField field, BSTR text) noexcept
{
    return Write(method, [&]() -> HRESULT {
        if (!text) return E_INVALIDARG;
        ZRPB_RETURN_IF_FAILED(RefuseNonXmlText(text, "the text"));
        RecordText &stored = OwnRecord().*field;
        // The old text goes first: a copy that fails for lack of memory leaves the field null,
        // which commits as an empty text.
        stored.Reset();
        stored = kit::BString(static_cast<const OLECHAR *>(text));
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::SetCompany(BSTR company) { return SetText(__func__, &PluginRecord::company, company); }
STDMETHODIMP CZRPBPluginRegistration::SetProduct(BSTR product) { return SetText(__func__, &PluginRecord::product, product); }
STDMETHODIMP CZRPBPluginRegistration::SetCopyright(BSTR copyright) { return SetText(__func__, &PluginRecord::copyright, copyright); }
STDMETHODIMP CZRPBPluginRegistration::SetVersion(BSTR version) { return SetText(__func__, &PluginRecord::version, version); }

HRESULT CZRPBPluginRegistration::SetKeyedText(const char *method, TableField table, BSTR key, BSTR text) noexcept
{
    return Write(method, [&]() -> HRESULT {
        if (!key || !text) return E_INVALIDARG;
        ZRPB_RETURN_IF_FAILED(RefuseNonXmlText(key, "the key"));
        ZRPB_RETURN_IF_FAILED(RefuseNonXmlText(text, "the text"));
        // The system's upper-casing, so that letters beyond ASCII are stored in the one form a
        // later lookup can match (the table itself folds only ASCII).
        kit::WString upper = TextUpToNul(key);
        if (!upper.empty()) CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
        (OwnRecord().*table).Set(upper.c_str(), text);
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::SetVisibleName(BSTR key, BSTR name)
{
    return SetKeyedText(__func__, &PluginRecord::visibleNames, key, name);
}

STDMETHODIMP CZRPBPluginRegistration::SetDescription(BSTR key, BSTR description)
{
    return SetKeyedText(__func__, &PluginRecord::descriptions, key, description);
}

STDMETHODIMP CZRPBPluginRegistration::AddInterface(REFIID iid)
{
    return Write(__func__, [&]() -> HRESULT {
        OwnRecord().interfaces.insert(iid);
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::AddInterfaceStr(BSTR iid)
{
    return Write(__func__, [&]() -> HRESULT {
        if (!iid) return E_INVALIDARG;
        GUID parsed;
        ZRPB_RETURN_IF_FAILED(CLSIDFromString(iid, &parsed));
        return static_cast<IZRPBPluginRegistration *>(this)->AddInterface(parsed);
    });
}

STDMETHODIMP CZRPBPluginRegistration::ClearInterfaces()
{
    return Write(__func__, [&]() -> HRESULT {
        OwnRecord().interfaces.clear();
        m_interfacesCleared = true;
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::SetProperty(BSTR name, BSTR value)
{
    return Write(__func__, [&]() -> HRESULT {
        if (!name || !value) return E_INVALIDARG;
        ZRPB_RETURN_IF_FAILED(RefuseNonXmlText(name, "the name"));
        ZRPB_RETURN_IF_FAILED(RefuseNonXmlText(value, "the value"));
        PluginRecord &record = OwnRecord();
        record.properties.Set(name, value);
        record.RefreshSortOrder();
        return S_OK;
    });
}

STDMETHODIMP CZRPBPluginRegistration::RemoveProperty(BSTR name)
{
    return Write(__func__, [&]() -> HRESULT {
        if (!name) return E_INVALIDARG;
        PluginRecord &record = OwnRecord();
        record.properties.Remove(name);
        record.RefreshSortOrder();
        // The catalogue compares value names exactly, so the commit deletes exactly this name.
        m_removedProperties.insert(TextUpToNul(name));
        return S_OK;
    });
}

namespace {

const WCHAR EmptyText[] = OLESTR("");

const WCHAR *TextOrEmpty(const RecordText &field) noexcept { return field.IsNull() ? EmptyText : field.Get(); }

HRESULT OpenSubKey(CXmlRegistry &key, const WCHAR *name, CXmlRegistry &sub)
{
    ZRPB_RETURN_IF_FAILED(key.CreateKey(name, sub));
    return sub.EnsureKey();
}

HRESULT WriteEntries(CXmlRegistry &sub, const CZRPBTextTable &table)
{
    // All at once: one by one, each would look through every value written before it.
    std::vector<std::pair<const WCHAR *, const WCHAR *>> entries;
    entries.reserve(table.Items().size());
    for (const auto &[name, text] : table.Items()) entries.emplace_back(name.c_str(), text.c_str());
    return sub.SetValues(entries);
}

HRESULT WriteTable(CXmlRegistry &key, const WCHAR *name, const CZRPBTextTable &table)
{
    CXmlRegistry sub;
    ZRPB_RETURN_IF_FAILED(OpenSubKey(key, name, sub));
    return WriteEntries(sub, table);
}

HRESULT DeleteAllValues(CXmlRegistry &sub)
{
    std::vector<kit::WString> names;
    sub.EnumValueNames(names);
    for (const kit::WString &name : names) sub.DeleteValue(name.c_str());
    return S_OK;
}

} // namespace

// Merges the description into the catalogue copy below key: what the copy holds and the
// object does not is kept, except the removed properties and, after ClearInterfaces, the
// stored interfaces.
HRESULT CZRPBPluginRegistration::WriteDescription(CXmlRegistry &key)
{
    ZRPB_RETURN_IF_FAILED(key.EnsureKey());
    const PluginRecord &record = Record();
    for (const RecordTextField &text : kRecordTexts)
        ZRPB_RETURN_IF_FAILED(key.SetValue(text.name, TextOrEmpty(record.*text.field)));

    ZRPB_RETURN_IF_FAILED(WriteTable(key, layout::VisibleNames, record.visibleNames));
    ZRPB_RETURN_IF_FAILED(WriteTable(key, layout::Descriptions, record.descriptions));

    {
        CXmlRegistry properties;
        ZRPB_RETURN_IF_FAILED(OpenSubKey(key, layout::Properties, properties));
        // Deleting before writing: a property removed and then set again ends up stored.
        for (const kit::WString &name : m_removedProperties) properties.DeleteValue(name.c_str());
        ZRPB_RETURN_IF_FAILED(WriteEntries(properties, record.properties));
    }

    CXmlRegistry interfaces;
    ZRPB_RETURN_IF_FAILED(OpenSubKey(key, layout::Interfaces, interfaces));
    if (m_interfacesCleared) ZRPB_RETURN_IF_FAILED(DeleteAllValues(interfaces));
    for (const GUID &iid : record.interfaces)
        ZRPB_RETURN_IF_FAILED(interfaces.SetValue(kit::FormattedGuid(iid).Wide(), EmptyText));
    return S_OK;
}

STDMETHODIMP CZRPBPluginRegistration::Commit()
{
    return Write(__func__, [&]() -> HRESULT {
        // Written before the call returns, so that a file that could not be written is
        // reported instead of lost; a description that stopped half-way is not written at all.
        const HRESULT hr = CommitPluginKey(Record().plugin, Record().category,
                                           [this](CXmlRegistry &key) { return WriteDescription(key); });
        // The pending deletions are done only once they are in the file; after a failed write
        // the next commit carries them out again.
        if (SUCCEEDED(hr)) {
            m_removedProperties.clear();
            m_interfacesCleared = false;
        }
        return hr;
    });
}
