// The WAV decoder plugin: decodes uncompressed PCM audio. Its module registers it in the
// Decoders category when installed and removes it when uninstalled.
#include "media_categories.h"

#include <zrpb/plugin.h>

namespace {

const zrpb::PluginDescription WavDecoder = {
    media::CLSID_WavDecoder,
    media::CATID_Decoders,
    OLESTR("Example Media Works"),
    OLESTR("Example Media Framework"),
    OLESTR("Copyright (C) 2024 Example Media Works"),
    OLESTR("1.0.0"),
    {{OLESTR("EN"), OLESTR("WAV Decoder")}, {OLESTR("DE"), OLESTR("WAV-Decoder")}},
    {{OLESTR("EN"), OLESTR("Decodes uncompressed PCM audio from WAV files.")},
     {OLESTR("DE"), OLESTR("Dekodiert unkomprimiertes PCM-Audio aus WAV-Dateien.")}},
    OLESTR("10"),
    {media::IID_IMediaDecoder, media::IID_IMediaSeeking},
};

} // namespace

STDAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine)
{
    (void)pszCmdLine;
    return zrpb::InstallPlugin(bInstall, WavDecoder);
}
