// A host that lists the plugins of a category, built against the installed SDK alone: the
// generated header, the identifiers and plain COM. Prints one line per plugin, in the
// catalogue's sort order: its CLSID and its English visible name.
//   list_plugins [CATEGORY [CHANGES]]     (the example framework's decoders by default)
// With CHANGES it then waits for that many changes of the catalogue, listing again after each.
#include <ZRPluginBase.h>
#include <zrpb/guid.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr GUID CATID_Decoders = zrpb::MakeGuid("{E25F4F17-BCE0-4940-9921-C9FA6D458ED7}");

// Interface texts are UTF-16; the console gets UTF-8.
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

HRESULT ListCategory(REFGUID category)
{
    IZRPBRegistration *service = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ZRPBRegistration, nullptr, CLSCTX_INPROC_SERVER, IID_IZRPBRegistration,
                                  reinterpret_cast<void **>(&service));
    if (FAILED(hr)) return hr;
    IZRPBPluginInfoEnumerator *plugins = nullptr;
    hr = service->EnumeratePlugins(category, &plugins);
    service->Release();
    if (FAILED(hr)) return hr;

    BSTR english = SysAllocString(OLESTR("EN"));
    VARIANT_BOOL more = VARIANT_FALSE;
    while (SUCCEEDED(hr = plugins->MoveNext(&more)) && more) {
        IZRPBPluginInfo *info = nullptr;
        if (FAILED(hr = plugins->GetCurrent(&info))) break;
        CLSID plugin;                           // a host creates the plugin by this CLSID
        BSTR name = nullptr;
        if (SUCCEEDED(hr = info->GetPluginClsid(&plugin)) && SUCCEEDED(hr = info->GetVisibleName(english, &name))) {
            OLECHAR clsid[40] = {};
            StringFromGUID2(plugin, clsid, 40);
            std::printf("%s  %s\n", Utf8(clsid).c_str(), Utf8(name).c_str());
        }
        SysFreeString(name);
        info->Release();
        if (FAILED(hr)) break;
    }
    SysFreeString(english);
    plugins->Release();
    return FAILED(hr) ? hr : S_OK;
}

// Waits until the catalogue changes (another process installed or removed a plugin, say) and
// then lists the category again, changes times; each wait gives up after a minute.
HRESULT ListAfterEachChange(REFGUID category, long changes)
{
    IZRPBCatalogue *catalogue = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ZRPBCatalogue, nullptr, CLSCTX_INPROC_SERVER, IID_IZRPBCatalogue,
                                  reinterpret_cast<void **>(&catalogue));
    if (FAILED(hr)) return hr;
    BSTR stamp = nullptr;
    hr = catalogue->GetChangeStamp(&stamp);
    for (long seen = 0; SUCCEEDED(hr) && seen < changes; ++seen) {
        VARIANT_BOOL changed = VARIANT_FALSE;
        if (FAILED(hr = catalogue->WaitForChange(stamp, 60000, &changed))) break;
        if (!changed) {
            hr = HRESULT_FROM_WIN32(ERROR_TIMEOUT);
            break;
        }
        SysFreeString(stamp);
        stamp = nullptr;
        if (SUCCEEDED(hr = catalogue->GetChangeStamp(&stamp))) {
            std::printf("changed\n");
            hr = ListCategory(category);
        }
    }
    SysFreeString(stamp);
    catalogue->Release();
    return hr;
}

} // namespace

int main(int argc, char **argv)
{
    GUID category = CATID_Decoders;
    if (argc > 1) {
        std::basic_string<OLECHAR> text(argv[1], argv[1] + std::char_traits<char>::length(argv[1]));
        if (FAILED(CLSIDFromString(&text[0], &category))) {
            std::fprintf(stderr, "list_plugins: not a GUID: %s\n", argv[1]);
            return 2;
        }
    }
    const long changes = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 0;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    HRESULT hr = ListCategory(category);
    if (SUCCEEDED(hr) && changes > 0) hr = ListAfterEachChange(category, changes);
    CoUninitialize();
    if (FAILED(hr)) {
        std::fprintf(stderr, "list_plugins: failed with 0x%08lX\n", static_cast<unsigned long>(hr));
        return 1;
    }
    return 0;
}
