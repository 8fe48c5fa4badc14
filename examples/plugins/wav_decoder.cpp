// The WAV decoder plugin: decodes uncompressed PCM audio (16-bit stereo, four bytes a frame).
// Its module serves the decoder as an in-process COM server and, when installed, registers its
// class and its description in the Decoders category; uninstalled, it removes both.
#include "decoder.h"

namespace {

zrpb::ServerCount g_server;

class WavDecoder : public media::Decoder {
public:
    explicit WavDecoder(zrpb::ServerCount &server) noexcept : Decoder(server, {OLESTR("wav"), 4}) {}
};

const zrpb::PluginDescription WavDecoderPlugin = {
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
    {IID_IMediaDecoder, IID_IMediaSeeking},
};

} // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void **out)
{
    return zrpb::ServeClass<WavDecoder>(g_server, media::CLSID_WavDecoder, clsid, iid, out);
}

STDAPI DllCanUnloadNow() { return g_server.CanUnloadNow(); }

STDAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine)
{
    (void)pszCmdLine;
    return zrpb::InstallServer(bInstall, WavDecoderPlugin, OLESTR("Both"));
}
