#include "registration/collected_commit.h"

#include "kit/com_boundary.h"
#include "registration/plugin_key.h"
#include "store/collected_changes.h"

namespace {

// The registry texts of both GUIDs, the names of the plugin key's two levels.
struct PluginKeyNames {
    WCHAR category[GuidTextBuffer];
    WCHAR plugin[GuidTextBuffer];

    HRESULT Make(REFCLSID pluginId, REFGUID categoryId)
    {
        if (StringFromGUID2(categoryId, category, GuidTextBuffer) == 0) return E_FAIL;
        if (StringFromGUID2(pluginId, plugin, GuidTextBuffer) == 0) return E_FAIL;
        return S_OK;
    }
};

} // namespace

bool IsCollected(REFCLSID plugin, REFGUID category) noexcept
{
    return ChangesAreCollected() && !IsEqualGUID(plugin, GUID_NULL) && !IsEqualGUID(category, GUID_NULL);
}

HRESULT OpenCollectedPluginKey(REFCLSID plugin, REFGUID category, CXmlRegistry &key)
{
    PluginKeyNames names;
    ZRPB_RETURN_IF_FAILED(names.Make(plugin, category));
    key = OpenCollectedKey(names.category, names.plugin);
    return S_OK;
}

HRESULT CollectPluginKey(REFCLSID plugin, REFGUID category, const CXmlRegistry &key)
{
    PluginKeyNames names;
    ZRPB_RETURN_IF_FAILED(names.Make(plugin, category));
    return CollectReplacement(names.category, names.plugin, key);
}

HRESULT CollectPluginRemoval(REFCLSID plugin, REFGUID category)
{
    PluginKeyNames names;
    ZRPB_RETURN_IF_FAILED(names.Make(plugin, category));
    return CollectRemoval(names.category, names.plugin);
}
