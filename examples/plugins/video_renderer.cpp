// The video renderer plugin: shows decoded frames in a window. The only plugin of the
// Renderers category here.
#include "media_categories.h"

#include <zrpb/plugin.h>

namespace {

const zrpb::PluginDescription VideoRenderer = {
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
    {media::IID_IMediaRenderer},
};

} // namespace

STDAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine)
{
    (void)pszCmdLine;
    return zrpb::InstallPlugin(bInstall, VideoRenderer);
}
