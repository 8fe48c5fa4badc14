// A host that puts plugins to work, built against the installed SDK alone: it lists the
// plugins of each category it is given (the example framework's decoders and renderers by
// default), creates each one by its CLSID and calls the framework interfaces it answers.
// One line per plugin: its CLSID, its English visible name and what it did; a plugin that
// has no class (registered by hand, say) says "no class", and the host goes on.
//   run_plugins [CATEGORY...]
#include <MediaFramework.h>
#include <ZRPluginBase.h>
#include <zrpb/guid.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr GUID CATID_Decoders = zrpb::MakeGuid("{E25F4F17-BCE0-4940-9921-C9FA6D458ED7}");
constexpr GUID CATID_Renderers = zrpb::MakeGuid("{E3A01046-7F5F-4F0F-8DBD-371655B273A7}");

std::string Utf8(const OLECHAR *text)
{
    if (!text || !*text) return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size) - 1);
    return out;
}

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(static_cast<ULONG>(hr)));
    return text;
}

// A second of 16-bit stereo PCM at 44.1 kHz.
constexpr LONG SampleBytes = 176400;

// What the plugin did with the framework interfaces it answers.
std::string Use(IUnknown *plugin)
{
    std::string done;
    IMediaDecoder *decoder = nullptr;
    if (SUCCEEDED(plugin->QueryInterface(IID_IMediaDecoder, reinterpret_cast<void **>(&decoder)))) {
        BSTR formats = nullptr;
        LONG frames = 0;
        HRESULT hr = decoder->GetFormats(&formats);
        if (SUCCEEDED(hr)) hr = decoder->Decode(SampleBytes, &frames);
        done += SUCCEEDED(hr) ? "decodes " + Utf8(formats) + ", " + std::to_string(SampleBytes) + " bytes into " +
                                    std::to_string(frames) + " frames"
                              : "decoder failed with " + Hex(hr);
        SysFreeString(formats);
        decoder->Release();
    }
    IMediaSeeking *seeking = nullptr;
    if (SUCCEEDED(plugin->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void **>(&seeking)))) {
        LONGLONG position = 0;
        HRESULT hr = seeking->SetPosition(1500);
        if (SUCCEEDED(hr)) hr = seeking->GetPosition(&position);
        done += std::string(done.empty() ? "" : "; ") +
                (SUCCEEDED(hr) ? "seeks to " + std::to_string(position) + " ms" : "seeking failed with " + Hex(hr));
        seeking->Release();
    }
    IMediaRenderer *renderer = nullptr;
    if (SUCCEEDED(plugin->QueryInterface(IID_IMediaRenderer, reinterpret_cast<void **>(&renderer)))) {
        LONG rendered = 0;
        HRESULT hr = renderer->Render(25);
        if (SUCCEEDED(hr)) hr = renderer->GetRendered(&rendered);
        done += std::string(done.empty() ? "" : "; ") +
                (SUCCEEDED(hr) ? "rendered " + std::to_string(rendered) + " frames" : "renderer failed with " + Hex(hr));
        renderer->Release();
    }
    return done.empty() ? "answers no interface of the framework" : done;
}

HRESULT RunCategory(IZRPBRegistration *service, REFGUID category)
{
    IZRPBPluginInfoEnumerator *plugins = nullptr;
    HRESULT hr = service->EnumeratePlugins(category, &plugins);
    if (FAILED(hr)) return hr;
    BSTR english = SysAllocString(OLESTR("EN"));
    VARIANT_BOOL more = VARIANT_FALSE;
    while (SUCCEEDED(hr = plugins->MoveNext(&more)) && more) {
        IZRPBPluginInfo *info = nullptr;
        if (FAILED(hr = plugins->GetCurrent(&info))) break;
        CLSID clsid;
        BSTR name = nullptr;
        if (SUCCEEDED(hr = info->GetPluginClsid(&clsid)) && SUCCEEDED(hr = info->GetVisibleName(english, &name))) {
            OLECHAR text[40] = {};
            StringFromGUID2(clsid, text, 40);
            IUnknown *plugin = nullptr;
            const HRESULT created = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                     reinterpret_cast<void **>(&plugin));
            const std::string outcome = created == REGDB_E_CLASSNOTREG ? "no class"
                                        : FAILED(created)              ? "cannot be created: " + Hex(created)
                                                                       : Use(plugin);
            if (plugin) plugin->Release();
            std::printf("%s  %s: %s\n", Utf8(text).c_str(), Utf8(name).c_str(), outcome.c_str());
        }
        SysFreeString(name);
        info->Release();
        if (FAILED(hr)) break;
    }
    SysFreeString(english);
    plugins->Release();
    return FAILED(hr) ? hr : S_OK;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<GUID> categories;
    for (int i = 1; i < argc; ++i) {
        std::basic_string<OLECHAR> text(argv[i], argv[i] + std::char_traits<char>::length(argv[i]));
        GUID category;
        if (FAILED(CLSIDFromString(&text[0], &category))) {
            std::fprintf(stderr, "run_plugins: not a GUID: %s\n", argv[i]);
            return 2;
        }
        categories.push_back(category);
    }
    if (categories.empty()) categories = {CATID_Decoders, CATID_Renderers};
    // A single-threaded apartment, as a host with windows has: plugins of every threading model
    // ("Apartment" ones too) are created in it directly, without proxies of their interfaces.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    IZRPBRegistration *service = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ZRPBRegistration, nullptr, CLSCTX_INPROC_SERVER, IID_IZRPBRegistration,
                                  reinterpret_cast<void **>(&service));
    for (size_t i = 0; SUCCEEDED(hr) && i < categories.size(); ++i) hr = RunCategory(service, categories[i]);
    if (service) service->Release();
    // Plugin modules that no object needs any longer are unloaded before the host leaves COM.
    CoFreeUnusedLibraries();
    CoUninitialize();
    if (FAILED(hr)) {
        std::fprintf(stderr, "run_plugins: failed with %s\n", Hex(hr).c_str());
        return 1;
    }
    return 0;
}
