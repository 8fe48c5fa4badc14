#include "registration/plugin_key.h"

#include "kit/com_boundary.h"
#include "kit/guid_text.h"
#include "store/catalogue_writer.h"
#include "store/file_failure.h"
#include "store/registry_location.h"
#include "store/registry_store.h"

namespace {

std::string KeyName(REFGUID guid) { return std::string(kit::FormattedGuid(guid).Ascii()); }

// The names of the key a description of (plugin, category) is written to.
KeyPath DescriptionPath(REFCLSID plugin, REFGUID category)
{
    KeyPath path;
    if (IsEqualGUID(category, GUID_NULL)) return path;
    path.push_back(KeyName(category));
    if (!IsEqualGUID(plugin, GUID_NULL)) path.push_back(KeyName(plugin));
    return path;
}

// A root handle on the catalogue, unless its file could not be read.
HRESULT OpenRoot(DWORD access, CXmlRegistry &root)
{
    // The copy is writable exactly when access asks for it, and then holds the writer lock.
    root = OpenCatalogue(access);
    if (SUCCEEDED(root.LoadStatus())) return S_OK;
    // The code alone does not say which file: the error object names it.
    return FileFailure(root.LoadStatus(), "cannot read", root.GetDocument() ? root.GetDocument()->Path() : GetRegistryPath());
}

} // namespace

HRESULT OpenPluginKey(REFCLSID plugin, REFGUID category, DWORD access, CXmlRegistry &key)
{
    ZRPB_RETURN_IF_FAILED(OpenRoot(access, key));
    for (const std::string &name : DescriptionPath(plugin, category)) ZRPB_RETURN_IF_FAILED(key.OpenKey(name, key));
    return S_OK;
}

HRESULT FindPluginKey(REFCLSID plugin, REFGUID category, CXmlRegistry &key)
{
    ZRPB_RETURN_IF_FAILED(OpenRoot(KEY_READ, key));
    for (const std::string &name : DescriptionPath(plugin, category)) {
        const HRESULT hr = key.FindKey(name, key);
        if (hr != S_OK) return hr;
    }
    return S_OK;
}

HRESULT CommitPluginKey(REFCLSID plugin, REFGUID category, CCatalogueOperation::Describer describe)
{
    return CommitOperation(CCatalogueOperation::Describe(DescriptionPath(plugin, category), std::move(describe)));
}

HRESULT RemovePluginKey(REFCLSID plugin, REFGUID category)
{
    KeyPath path;
    if (!IsEqualGUID(category, GUID_NULL)) path.push_back(KeyName(category));
    path.push_back(KeyName(plugin));
    return CommitOperation(CCatalogueOperation::Remove(std::move(path)));
}
