// The MP3 decoder plugin: decodes MPEG-1 Layer III audio. It sorts after the WAV decoder,
// which hosts try first because it is cheaper.
#include "media_categories.h"

#include <zrpb/plugin.h>

namespace {

const zrpb::PluginDescription Mp3Decoder = {
    media::CLSID_Mp3Decoder,
    media::CATID_Decoders,
    OLESTR("Example Media Works"),
    OLESTR("Example Media Framework"),
    OLESTR("Copyright (C) 2024 Example Media Works"),
    OLESTR("1.2.0"),
    {{OLESTR("EN"), OLESTR("MP3 Decoder")}, {OLESTR("DE"), OLESTR("MP3-Decoder")}},
    {{OLESTR("EN"), OLESTR("Decodes MPEG-1 Layer III audio streams.")},
     {OLESTR("DE"), OLESTR("Dekodiert Audiodatenströme im Format MPEG-1 Layer III.")}},
    OLESTR("20"),
    {media::IID_IMediaDecoder, media::IID_IMediaSeeking},
};

} // namespace

STDAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine)
{
    (void)pszCmdLine;
    return zrpb::InstallPlugin(bInstall, Mp3Decoder);
}
