// The MP3 decoder plugin: decodes MPEG-1 Layer III audio (a frame of 417 bytes at 128 kbit/s).
// It sorts after the WAV decoder, which hosts try first because it is cheaper.
#include "decoder.h"

namespace {

zrpb::ServerCount g_server;

class Mp3Decoder : public media::Decoder {
public:
    explicit Mp3Decoder(zrpb::ServerCount &server) noexcept : Decoder(server, {OLESTR("mp3 mp2"), 417}) {}
};

const zrpb::PluginDescription Mp3DecoderPlugin = {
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
    {IID_IMediaDecoder, IID_IMediaSeeking},
};

} // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void **out)
{
    return zrpb::ServeClass<Mp3Decoder>(g_server, media::CLSID_Mp3Decoder, clsid, iid, out);
}

STDAPI DllCanUnloadNow() { return g_server.CanUnloadNow(); }

STDAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine)
{
    (void)pszCmdLine;
    return zrpb::InstallServer(bInstall, Mp3DecoderPlugin, OLESTR("Both"));
}
