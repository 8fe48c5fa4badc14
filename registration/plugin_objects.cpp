#include "registration/plugin_objects.h"

#include "kit/com_boundary.h"
#include "registration/plugin_key.h"

namespace {

HRESULT CreatePluginObject(kit::ComPtr<CZRPBPluginObject> &object)
{
    CZRPBPluginObject *created = nullptr;
    ZRPB_RETURN_IF_FAILED(CZRPBPluginObject::CreateInstance(&created));
    object = kit::ComPtr<CZRPBPluginObject>(created);
    return S_OK;
}

} // namespace

HRESULT OpenPluginObjectFromKey(REFCLSID plugin, REFGUID category, bool readOnly, CXmlRegistry &key,
                                kit::ComPtr<CZRPBPluginObject> &object)
{
    object.Reset();
    kit::ComPtr<CZRPBPluginObject> loaded;
    ZRPB_RETURN_IF_FAILED(CreatePluginObject(loaded));
    ZRPB_RETURN_IF_FAILED(loaded->LoadFromKey(plugin, category, readOnly, key));
    object = std::move(loaded);
    return S_OK;
}

HRESULT OpenPluginObject(REFCLSID plugin, REFGUID category, bool readOnly, kit::ComPtr<CZRPBPluginObject> &object)
{
    object.Reset();
    kit::ComPtr<CZRPBPluginObject> loaded;
    ZRPB_RETURN_IF_FAILED(CreatePluginObject(loaded));
    {
        // Released before the object is handed out; a read-only copy is never written.
        CXmlRegistry key;
        ZRPB_RETURN_IF_FAILED(OpenPluginKey(plugin, category, KEY_READ, key));
        ZRPB_RETURN_IF_FAILED(loaded->LoadFromKey(plugin, category, readOnly, key));
    }
    object = std::move(loaded);
    return S_OK;
}
