#include "registration/plugin_key.h"

#include "store/registry_store.h"

namespace {

HRESULT OpenGuidKey(REFGUID guid, CXmlRegistry &key)
{
    WCHAR text[GuidTextBuffer];
    if (StringFromGUID2(guid, text, GuidTextBuffer) == 0) return E_FAIL;
    return key.OpenKey(text, key);
}

HRESULT FindGuidKey(REFGUID guid, CXmlRegistry &key)
{
    WCHAR text[GuidTextBuffer];
    if (StringFromGUID2(guid, text, GuidTextBuffer) == 0) return E_FAIL;
    return key.FindKey(text, key);
}

} // namespace

HRESULT OpenPluginKey(REFCLSID plugin, REFGUID category, DWORD access, CXmlRegistry &key)
{
    // The copy is writable exactly when access asks for it, and then holds the writer lock.
    key = OpenCatalogue(access);
    // A file that is there but could not be read is no empty catalogue: nothing is handed out.
    const HRESULT read = key.LoadStatus();
    if (FAILED(read)) return read;
    if (IsEqualGUID(category, GUID_NULL)) return S_OK;
    HRESULT hr = OpenGuidKey(category, key);
    if (FAILED(hr) || IsEqualGUID(plugin, GUID_NULL)) return hr;
    return OpenGuidKey(plugin, key);
}

HRESULT FindPluginKey(REFCLSID plugin, REFGUID category, CXmlRegistry &key)
{
    key = OpenCatalogue(KEY_READ);
    const HRESULT read = key.LoadStatus();
    if (FAILED(read)) return read;
    if (IsEqualGUID(category, GUID_NULL)) return S_OK;
    HRESULT hr = FindGuidKey(category, key);
    if (hr != S_OK || IsEqualGUID(plugin, GUID_NULL)) return hr;
    return FindGuidKey(plugin, key);
}
