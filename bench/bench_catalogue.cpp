#include "bench_catalogue.h"

#include "bench_check.h"
#include "kit/bstr.h"
#include "kit/com_object.h"
#include "registration/registration_service.h"
#include "store/registry_location.h"
#include "store/registry_store.h"

#include <fstream>
#include <map>
#include <sstream>

namespace zrpbbench {

const GUID BenchCategory = {0xBE0C0001u, 0x7777, 0x4888, {0x99, 0x99, 0xAA, 0xAA, 0xBB, 0xBB, 0xCC, 0xCC}};

GUID BenchPlugin(unsigned n) { return {0xBE000000u + n, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}}; }

kit::ComPtr<IZRPBRegistration> NewService()
{
    CComObject<CZRPBRegistration> *service = nullptr;
    Require(CComObject<CZRPBRegistration>::CreateInstance(&service), "creating the registration service");
    return kit::ComPtr<IZRPBRegistration>(service);
}

size_t WalkBenchCategory(IZRPBRegistration *service, const std::function<void(IZRPBPluginInfo *)> &visit)
{
    kit::ComPtr<IZRPBPluginInfoEnumerator> enumerator;
    Require(service->EnumeratePlugins(BenchCategory, &enumerator), "EnumeratePlugins");
    size_t walked = 0;
    VARIANT_BOOL more = VARIANT_FALSE;
    while (SUCCEEDED(enumerator->MoveNext(&more)) && more == VARIANT_TRUE) {
        kit::ComPtr<IZRPBPluginInfo> item;
        Require(enumerator->GetCurrent(&item), "GetCurrent");
        visit(item.Get());
        ++walked;
    }
    return walked;
}

kit::WString WidePath(const std::filesystem::path &path)
{
    const std::u16string units = path.u16string();
    return kit::WString(units.begin(), units.end());
}

namespace {

kit::BString Text(const std::string &ascii)
{
    kit::WString wide(ascii.begin(), ascii.end());
    return kit::BString(wide);
}

const std::filesystem::path &ScratchRoot()
{
    static const std::filesystem::path root = [] {
        std::ostringstream name;
        name << "zrpb-bench-" << GetCurrentProcessId();
        std::filesystem::path folder = std::filesystem::temp_directory_path() / name.str();
        std::filesystem::create_directories(folder);
        return folder;
    }();
    return root;
}

std::string ReadFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void UseCatalogue(const std::filesystem::path &path)
{
    SetRegistryPathForTesting(WidePath(path));
    ReleaseRegistryCache();
}

// A description with every field filled, so that loading one does the work a real one needs.
void RegisterPlugin(IZRPBRegistration *service, unsigned n, size_t plugins)
{
    kit::ComPtr<IZRPBPluginRegistration> registration;
    Require(service->CreatePluginRegistration(BenchPlugin(n), BenchCategory, &registration), "opening a description");
    const std::string number = std::to_string(n);
    Require(registration->SetCompany(Text("Bench Company " + number).Get()), "SetCompany");
    Require(registration->SetProduct(Text("Bench Product " + number).Get()), "SetProduct");
    Require(registration->SetCopyright(Text("(c) 2026 Bench").Get()), "SetCopyright");
    Require(registration->SetVersion(Text("1.0." + number).Get()), "SetVersion");
    Require(registration->SetVisibleName(Text("EN").Get(), Text("Plugin " + number).Get()), "SetVisibleName");
    Require(registration->SetDescription(Text("EN").Get(), Text("Benchmark plugin " + number).Get()),
            "SetDescription");
    Require(registration->SetProperty(Text("SortOrder").Get(), Text(std::to_string(plugins - n)).Get()),
            "SetProperty");
    Require(registration->AddInterface(BenchPlugin(0x10000 + n)), "AddInterface");
    Require(registration->Commit(), "Commit");
}

// Built through the service, one commit per plugin, the first time a size is asked for.
const std::string &CatalogueBytes(size_t plugins)
{
    static std::map<size_t, std::string> built;
    auto found = built.find(plugins);
    if (found != built.end()) return found->second;

    const std::filesystem::path folder = ScratchRoot() / ("built-" + std::to_string(plugins));
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / "ZRPluginBase.cfg";
    UseCatalogue(path);
    {
        const kit::ComPtr<IZRPBRegistration> service = NewService();
        for (size_t n = 0; n < plugins; ++n) RegisterPlugin(service.Get(), static_cast<unsigned>(n), plugins);
    }
    ReleaseRegistryCache();
    return built.emplace(plugins, ReadFile(path)).first->second;
}

} // namespace

void WriteFile(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) Fail("writing " + path.string());
}

ScratchCatalogue::ScratchCatalogue(const char *purpose, size_t plugins) : m_bytes(CatalogueBytes(plugins))
{
    static unsigned counter = 0;
    m_folder = ScratchRoot() / (std::string(purpose) + "-" + std::to_string(plugins) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(m_folder);
    m_path = m_folder / "ZRPluginBase.cfg";
    WriteFile(m_path, m_bytes);
    UseCatalogue(m_path);
}

ScratchCatalogue::~ScratchCatalogue()
{
    SetRegistryPathForTesting(kit::WString());
    ReleaseRegistryCache();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void RemoveScratchFolders() noexcept
{
    std::error_code ignored;
    std::filesystem::remove_all(ScratchRoot(), ignored);
}

} // namespace zrpbbench
