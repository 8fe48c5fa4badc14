// The whole service in one process, as a host meets a catalogue file: the bytes become the
// file, then open, enumerate every category, read every getter of every description, commit
// a description, and read the catalogue back from the file. Whatever the file held, every
// call returns a result, a commit that reports S_OK reads back as committed, and it loses
// none of the descriptions that could be listed before it.
#include "in_process_service.h"

#include "kit/bstr.h"
#include "kit/text_conversion.h"
#include "store/registry_location.h"
#include "store/registry_store.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include <unistd.h>

namespace {

using service_harness::GuidText;
using service_harness::NumberedGuid;

// Enough to reach everything a small input can hold without letting a large one dawdle.
constexpr size_t kMaxCategories = 16;
constexpr size_t kMaxPlugins = 64;
constexpr LONG kMaxItems = 64;

const GUID kCommittedPlugin = NumberedGuid(0xF0F0F0F0, 1);
const GUID kCommittedCategory = NumberedGuid(0xF0F0F0F0, 2);

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "fuzz_service: %s\n", what);
    std::abort();
}

struct Process {
    std::filesystem::path folder;
    kit::WString catalogue;
    service_harness::InProcessService service;

    Process()
    {
        folder = std::filesystem::temp_directory_path() / ("zrpb-fuzz-service-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        catalogue = kit::FromUtf8((folder / "ZRPluginBase.cfg").string());
        SetRegistryPathForTesting(catalogue);
        if (FAILED(service.Result())) Fail("the service did not start");
    }
};

Process &TheProcess()
{
    static Process process;
    return process;
}

void ReadMap(IZRStringMap *map)
{
    if (!map) Fail("a table getter returned S_OK without a table");
    LONG count = -1;
    if (map->GetCount(&count) != S_OK || count < 0) Fail("GetCount of a table failed");
    for (LONG i = 0; i < count && i < kMaxItems; ++i) {
        kit::BString key, value;
        if (map->GetKey(i, &key) != S_OK) Fail("GetKey of a listed index failed");
        if (map->GetValue(key.Get(), &value) != S_OK) Fail("GetValue of a listed key failed");
    }
}

void ReadList(IZRStringList *list)
{
    if (!list) Fail("GetInterfaces returned S_OK without a list");
    LONG count = -1;
    if (list->GetCount(&count) != S_OK || count < 0) Fail("GetCount of the interfaces failed");
    for (LONG i = 0; i < count && i < kMaxItems; ++i) {
        kit::BString item;
        if (list->GetItem(i, &item) != S_OK) Fail("GetItem of a listed index failed");
    }
}

template <class Get>
void ReadText(Get get)
{
    kit::BString text;
    const HRESULT hr = get(&text);
    if (FAILED(hr) && text.Get()) Fail("a failed getter handed out a text");
}

// Every getter; the product text comes back for the comparison after the commit.
std::string ReadDescription(IZRPBPluginInfo *info, const GUID &category)
{
    GUID plugin{}, listedCategory{};
    if (info->GetPluginClsid(&plugin) != S_OK) Fail("GetPluginClsid failed");
    if (info->GetCategory(&listedCategory) != S_OK || listedCategory != category)
        Fail("a listed description names another category");
    ReadText([&](BSTR *out) { return info->GetPluginClsidStr(out); });
    ReadText([&](BSTR *out) { return info->GetCategoryStr(out); });
    ReadText([&](BSTR *out) { return info->GetVersion(out); });
    ReadText([&](BSTR *out) { return info->GetCopyright(out); });
    ReadText([&](BSTR *out) { return info->GetCompany(out); });
    const kit::BString key(OLESTR("EN"));
    ReadText([&](BSTR *out) { return info->GetVisibleName(key.Get(), out); });
    ReadText([&](BSTR *out) { return info->GetDescription(key.Get(), out); });
    using Table = HRESULT (STDMETHODCALLTYPE IZRPBPluginInfo::*)(IZRStringMap **);
    for (Table table : {&IZRPBPluginInfo::GetProperties, &IZRPBPluginInfo::GetDescriptions,
                        &IZRPBPluginInfo::GetVisibleNames}) {
        kit::ComPtr<IZRStringMap> map;
        if ((info->*table)(&map) == S_OK) ReadMap(map.Get());
    }
    kit::ComPtr<IZRStringList> interfaces;
    if (info->GetInterfaces(&interfaces) == S_OK) ReadList(interfaces.Get());
    LONG order = 0;
    info->GetSortOrder(&order);
    kit::BString product;
    if (info->GetProduct(&product) != S_OK) return "<failed>";
    return GuidText(plugin) + "=" + kit::ToUtf8(kit::WString(product.Get(), product.Length()));
}

// (category, plugin=product) of everything the service lists, reading every getter on the way.
std::set<std::pair<std::string, std::string>> ListEverything(IZRPBRegistration *service, const kit::WString &catalogue)
{
    std::set<std::pair<std::string, std::string>> listed;
    std::vector<kit::WString> categories;
    OpenRegistry(catalogue, true).EnumKeyNames(categories);
    categories.push_back(kit::FromUtf8(GuidText(kCommittedCategory)));
    for (size_t c = 0; c < categories.size() && c < kMaxCategories; ++c) {
        const kit::BString text(categories[c]);
        GUID category{};
        if (FAILED(CLSIDFromString(text.Get(), &category))) continue;
        kit::ComPtr<IZRPBPluginInfoEnumerator> enumerator;
        if (service->EnumeratePluginsStr(text.Get(), &enumerator) != S_OK) Fail("EnumeratePluginsStr failed");
        for (size_t p = 0; p < kMaxPlugins; ++p) {
            VARIANT_BOOL more = VARIANT_FALSE;
            if (enumerator->MoveNext(&more) != S_OK) Fail("MoveNext failed");
            if (more != VARIANT_TRUE) break;
            kit::ComPtr<IZRPBPluginInfo> info;
            if (enumerator->GetCurrent(&info) != S_OK || !info) Fail("GetCurrent failed");
            listed.emplace(GuidText(category), ReadDescription(info.Get(), category));
        }
    }
    return listed;
}

HRESULT CommitOne(IZRPBRegistration *service, const kit::BString &product)
{
    kit::ComPtr<IZRPBPluginRegistration> registration;
    HRESULT hr = service->CreatePluginRegistration(kCommittedPlugin, kCommittedCategory, &registration);
    if (FAILED(hr)) return hr;
    const kit::BString key(OLESTR("EN")), name(OLESTR("SortOrder")), value(OLESTR("7"));
    if (FAILED(hr = registration->SetProduct(product.Get()))) return hr;
    if (FAILED(hr = registration->SetVisibleName(key.Get(), product.Get()))) return hr;
    if (FAILED(hr = registration->SetProperty(name.Get(), value.Get()))) return hr;
    return registration->Commit();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Process &process = TheProcess();
    {
        std::ofstream file(std::filesystem::path(kit::ToUtf8(process.catalogue)), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    ReleaseRegistryCache();
    HRESULT hr;
    const kit::ComPtr<IZRPBRegistration> service = service_harness::NewService(hr);
    if (FAILED(hr)) Fail("no service object");

    std::set<std::pair<std::string, std::string>> before = ListEverything(service.Get(), process.catalogue);
    const kit::BString product(OLESTR("fuzz \u00E9 & <product>"));
    if (CommitOne(service.Get(), product) != S_OK) return 0;

    ReleaseRegistryCache();
    const std::set<std::pair<std::string, std::string>> after = ListEverything(service.Get(), process.catalogue);
    const std::string committed = GuidText(kCommittedPlugin) + "=" + kit::ToUtf8(kit::WString(product.Get(), product.Length()));
    if (!after.count({GuidText(kCommittedCategory), committed})) Fail("the committed description does not read back");
    // The commit replaced whatever stood under its own key; everything else stays.
    for (const auto &entry : before) {
        if (entry.first == GuidText(kCommittedCategory) && entry.second.rfind(GuidText(kCommittedPlugin), 0) == 0)
            continue;
        if (!after.count(entry)) {
            std::fprintf(stderr, "lost %s %s\n", entry.first.c_str(), entry.second.c_str());
            Fail("a commit lost a description that was listed before it");
        }
    }
    return 0;
}
