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

HRESULT OpenPluginObject(REFCLSID plugin, REFGUID category, bool readOnly, kit::ComPtr<CZRPBPluginObject> &object)
{
    object.Reset();
    kit::ComPtr<CZRPBPluginObject> loaded;
    ZRPB_RETURN_IF_FAILED(CreatePluginObject(loaded));
    {
        // Released before the object is handed out. A pair without a key reads as empty.
        CXmlRegistry key;
        ZRPB_RETURN_IF_FAILED(FindPluginKey(plugin, category, key));
        ZRPB_RETURN_IF_FAILED(loaded->LoadFromKey(plugin, category, readOnly, key));
    }
    object = std::move(loaded);
    return S_OK;
}

HRESULT ShowPluginObject(boost::shared_ptr<const PluginRecord> record, kit::ComPtr<CZRPBPluginObject> &object)
{
    object.Reset();
    kit::ComPtr<CZRPBPluginObject> shown;
    ZRPB_RETURN_IF_FAILED(CreatePluginObject(shown));
    shown->ShowRecord(std::move(record));
    object = std::move(shown);
    return S_OK;
}
