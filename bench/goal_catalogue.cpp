#include "goal_catalogue.h"

#include "bench_catalogue.h"
#include "bench_check.h"
#include "kit/bstr.h"
#include "kit/guid_text.h"
#include "store/catalogue_layout.h"
#include "store/registry_location.h"
#include "store/registry_store.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace zrpbbench {
namespace {

kit::WString Wide(const std::string &ascii) { return kit::WString(ascii.begin(), ascii.end()); }

kit::WString GuidText(const GUID &guid)
{
    WCHAR text[kit::GuidTextBuffer];
    if (StringFromGUID2(guid, text, kit::GuidTextBuffer) == 0) Fail("GUID text");
    return text;
}

void Set(CXmlRegistry &key, const WCHAR *name, const std::string &text)
{
    Require(key.SetValue(name, Wide(text).c_str()), "SetValue");
}

CXmlRegistry SubKey(CXmlRegistry &key, const WCHAR *name)
{
    CXmlRegistry sub;
    Require(key.CreateKey(name, sub), "CreateKey");
    Require(sub.EnsureKey(), "EnsureKey");
    return sub;
}

// What a commit of such a description writes, in the same layout.
void WritePlugin(CXmlRegistry &category, unsigned n, size_t plugins)
{
    CXmlRegistry key = SubKey(category, GuidText(BenchPlugin(n)).c_str());
    const std::string number = std::to_string(n);
    Set(key, layout::Company, "Bench Company " + number);
    Set(key, layout::Product, "Bench Product " + number);
    Set(key, layout::Copyright, "(c) 2026 Bench");
    Set(key, layout::Version, "1.0." + number);
    CXmlRegistry names = SubKey(key, layout::VisibleNames);
    Set(names, OLESTR("DE"), "Erweiterung " + number);
    Set(names, OLESTR("EN"), "Plugin " + number);
    CXmlRegistry descriptions = SubKey(key, layout::Descriptions);
    Set(descriptions, OLESTR("DE"), "Erweiterung zum Messen " + number);
    Set(descriptions, OLESTR("EN"), "Benchmark plugin " + number);
    CXmlRegistry properties = SubKey(key, layout::Properties);
    Set(properties, layout::SortOrder, std::to_string(plugins - n));
    Set(properties, OLESTR("Vendor"), "Bench Vendor");
    CXmlRegistry interfaces = SubKey(key, layout::Interfaces);
    Set(interfaces, GuidText(BenchPlugin(0x100000 + n)).c_str(), "");
    Set(interfaces, GuidText(BenchPlugin(0x200000 + n)).c_str(), "");
}

} // namespace

// EnumeratePlugins, then every item's four texts and sort order; everything is released.
size_t EnumerateAndRead(IZRPBRegistration *service)
{
    return WalkBenchCategory(service, [](IZRPBPluginInfo *item) {
        HRESULT (STDMETHODCALLTYPE IZRPBPluginInfo::*const texts[])(BSTR *) = {
            &IZRPBPluginInfo::GetCompany, &IZRPBPluginInfo::GetProduct, &IZRPBPluginInfo::GetCopyright,
            &IZRPBPluginInfo::GetVersion};
        for (auto text : texts) {
            kit::BString value;
            Require((item->*text)(&value), "reading a text");
            benchmark::DoNotOptimize(value.Get());
        }
        LONG order = 0;
        Require(item->GetSortOrder(&order), "GetSortOrder");
        benchmark::DoNotOptimize(order);
    });
}

void WriteGoalCatalogue(const std::filesystem::path &path, size_t plugins, size_t categories)
{
    std::filesystem::remove(path);
    CXmlRegistry root = OpenRegistry(WidePath(path), true, KEY_ALL_ACCESS);
    for (size_t c = 0; c < categories; ++c) {
        GUID category = BenchCategory;
        category.Data1 += static_cast<unsigned long>(c);
        CXmlRegistry key = SubKey(root, GuidText(category).c_str());
        for (size_t n = 0; n < plugins; ++n)
            WritePlugin(key, static_cast<unsigned>(categories == 1 ? n : c * plugins + n), plugins);
    }
    Require(root.Save(), "writing the goal catalogue");
    ReleaseRegistryCache();
}

const std::filesystem::path &GoalFile(size_t plugins)
{
    static std::map<size_t, std::filesystem::path> made;
    auto found = made.find(plugins);
    if (found != made.end()) return found->second;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zrpb-goals-" + std::to_string(GetCurrentProcessId()) + "-" +
                                                  std::to_string(plugins));
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / "ZRPluginBase.cfg";
    WriteGoalCatalogue(path, plugins);
    return made.emplace(plugins, path).first->second;
}

void UseGoalFile(size_t plugins)
{
    SetRegistryPathForTesting(WidePath(GoalFile(plugins)));
    ReleaseRegistryCache();
}

} // namespace zrpbbench
