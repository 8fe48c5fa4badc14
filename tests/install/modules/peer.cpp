// A plugin module that looks at the catalogue before adding to it: in DllInstall it lists
// the plugins of the test category, records their CLSIDs, then commits a description of its
// own plugin PEER_CLSID there. Two such modules in one installation show whether the second
// sees what the first committed.
#include "tests/install/modules/install_record.h"
#include "tests/install/modules/peer_category.h"

#include "kit/com_boundary.h"
#include "kit/bstr.h"
#include "kit/com_ptr.h"
#include "kit/text_conversion.h"

#include <ZRPluginBase.h>

namespace {

using kit::BString;
using kit::ComPtr;

const CLSID PeerPlugin = PEER_CLSID;

std::string GuidText(REFGUID guid)
{
    OLECHAR text[40];
    return StringFromGUID2(guid, text, 40) ? kit::ToUtf8(text) : std::string("?");
}

// The CLSIDs listed for the category, joined by ','.
HRESULT ListPeers(IZRPBRegistration *service, std::string &seen)
{
    ComPtr<IZRPBPluginInfoEnumerator> plugins;
    ZRPB_RETURN_IF_FAILED(service->EnumeratePlugins(install_test::CATID_Peers, &plugins));
    VARIANT_BOOL more = VARIANT_FALSE;
    ZRPB_RETURN_IF_FAILED(plugins->MoveNext(&more));
    while (more) {
        ComPtr<IZRPBPluginInfo> info;
        ZRPB_RETURN_IF_FAILED(plugins->GetCurrent(&info));
        GUID plugin{};
        ZRPB_RETURN_IF_FAILED(info->GetPluginClsid(&plugin));
        seen += (seen.empty() ? "" : ",") + GuidText(plugin);
        ZRPB_RETURN_IF_FAILED(plugins->MoveNext(&more));
    }
    return S_OK;
}

HRESULT CommitSelf(IZRPBRegistration *service)
{
    ComPtr<IZRPBPluginRegistration> registration;
    ZRPB_RETURN_IF_FAILED(service->CreatePluginRegistration(PeerPlugin, install_test::CATID_Peers, &registration));
    ZRPB_RETURN_IF_FAILED(registration->SetProduct(BString(OLESTR("Peer")).Get()));
    return registration->Commit();
}

HRESULT Install()
{
    ComPtr<IZRPBRegistration> service;
    ZRPB_RETURN_IF_FAILED(CoCreateInstance(CLSID_ZRPBRegistration, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IZRPBRegistration, service.AsOut()));
    std::string seen;
    ZRPB_RETURN_IF_FAILED(ListPeers(service.Get(), seen));
    ZRPB_RETURN_IF_FAILED(CommitSelf(service.Get()));
    install_test::AppendRecord("peer|" + GuidText(PeerPlugin) + "|" + seen);
    return S_OK;
}

} // namespace

STDAPI DllInstall(BOOL bInstall, LPCWSTR)
{
    const HRESULT hr = bInstall ? kit::ComBoundary(Install) : S_OK;
    if (FAILED(hr)) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
        install_test::AppendRecord("peer|" + GuidText(PeerPlugin) + "|failed " + text);
    }
    return hr;
}
