// The video renderer plugin: shows decoded frames in a window, and counts them. The only
// plugin of the Renderers category here. A window belongs to its thread, so the renderer
// lives in the apartment that creates it ("Apartment").
#include "media_categories.h"

#include <zrpb/server.h>

namespace {

zrpb::ServerCount g_server;

class VideoRenderer : public zrpb::Object<zrpb::Implements<IMediaRenderer, IID_IMediaRenderer>> {
public:
    explicit VideoRenderer(zrpb::ServerCount &server) noexcept : Object(server) {}

    STDMETHODIMP Render(LONG frames) override
    {
        if (frames < 0) return E_INVALIDARG;
        m_rendered += frames;
        return S_OK;
    }
    STDMETHODIMP GetRendered(LONG *frames) override
    {
        if (!frames) return E_POINTER;
        *frames = m_rendered;
        return S_OK;
    }

private:
    LONG m_rendered = 0;
};

const zrpb::PluginDescription VideoRendererPlugin = {
    media::CLSID_VideoRenderer,
    media::CATID_Renderers,
    OLESTR("Example Media Works"),
    OLESTR("Example Media Framework"),
    OLESTR("Copyright (C) 2024 Example Media Works"),
    OLESTR("2.0.1"),
    {{OLESTR("EN"), OLESTR("Video Renderer")}, {OLESTR("DE"), OLESTR("Videoausgabe")}},
    {{OLESTR("EN"), OLESTR("Shows decoded video frames in a window.")},
     {OLESTR("DE"), OLESTR("Zeigt dekodierte Videobilder in einem Fenster an.")}},
    OLESTR("10"),
    {IID_IMediaRenderer},
};

} // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void **out)
{
    return zrpb::ServeClass<VideoRenderer>(g_server, media::CLSID_VideoRenderer, clsid, iid, out);
}

STDAPI DllCanUnloadNow() { return g_server.CanUnloadNow(); }

STDAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine)
{
    (void)pszCmdLine;
    return zrpb::InstallServer(bInstall, VideoRendererPlugin, OLESTR("Apartment"));
}
