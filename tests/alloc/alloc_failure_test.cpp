// Allocation failures at every point, in the manner of SQLite's malloc tests: for each kind
// of allocation and each operation, the operation runs with its 1st, 2nd, 3rd, ...
// allocation of that kind failing, until a run meets no failure and succeeds. Every run
// that met one must fail (E_OUTOFMEMORY or the failure of its step, never S_OK), leave the
// file it writes either as it was or fully written, and leave the process able to run the
// operation again; LeakSanitizer (posix-asan) checks at exit that none of them leaked.
#include "fault_injection.h"
#include "in_process_service.h"

#include "kit/bstr.h"
#include "kit/text_conversion.h"
#include "store/registry_location.h"
#include "store/registry_store.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using faults::Kind;
using namespace service_harness;

const GUID kCategory = NumberedGuid(0xA110CA7E, 1);

std::string ReadBytes(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Replaces the file in one rename, as the writers do, so that whoever caches it sees a new file.
void WriteBytes(const fs::path &path, const std::string &bytes)
{
    const fs::path temporary = path.string() + ".restore";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << bytes;
    fs::rename(temporary, path);
}

// One operation of the test and the file it changes, if any.
struct Operation {
    const char *name;
    std::function<HRESULT()> run;
    fs::path file;                     // empty: the operation writes nothing
    std::function<bool()> swallowedOk; // S_OK after a failure is right only when this says so
    // The file's content as the comparison sees it; the bytes themselves when empty.
    std::function<std::string(const std::string &)> content;
    // A file left neither as it was nor fully written that is still right (empty: none).
    std::function<bool(const std::string &)> alsoRight;
};

// Each plugin key of a catalogue, by "category/plugin", with its subtree as printed.
std::map<std::string, std::string> PluginKeys(const std::string &bytes)
{
    std::map<std::string, std::string> plugins;
    TiXmlDocument document;
    document.Parse(bytes.c_str());
    const TiXmlElement *root = document.RootElement();
    const TiXmlElement *categories = root ? root->FirstChildElement("Keys") : nullptr;
    for (const TiXmlElement *category = categories ? categories->FirstChildElement("Key") : nullptr; category;
         category = category->NextSiblingElement("Key")) {
        const TiXmlElement *keys = category->FirstChildElement("Keys");
        for (const TiXmlElement *plugin = keys ? keys->FirstChildElement("Key") : nullptr; plugin;
             plugin = plugin->NextSiblingElement("Key")) {
            TiXmlPrinter printer;
            plugin->Accept(&printer);
            plugins[std::string(category->Attribute("Id") ? category->Attribute("Id") : "") + "/" +
                    (plugin->Attribute("Id") ? plugin->Attribute("Id") : "")] = printer.CStr();
        }
    }
    return plugins;
}

// compat's registry file names its generation and gives each key an id of its own, both new
// whenever they are written: what counts is the keys and the values.
std::string RegistryContent(const std::string &bytes)
{
    std::istringstream lines(bytes);
    std::string line, content;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        if (line.rfind("K ", 0) == 0) line = "K" + line.substr(line.find(' ', 2));
        content += line + "\n";
    }
    return content;
}

class AllocationFailures : public ::testing::TestWithParam<Kind> {
protected:
    static void SetUpTestSuite()
    {
        std::random_device random;
        s_folder = fs::temp_directory_path() / ("zrpb-alloc-" + std::to_string(random()));
        fs::create_directories(s_folder);
        SetRegistryPathForTesting(kit::FromUtf8((s_folder / "ZRPluginBase.cfg").string()));
        s_process = new InProcessService();
    }
    static void TearDownTestSuite()
    {
        delete s_process;
        s_process = nullptr;
        ReleaseRegistryCache();
        SetRegistryPathForTesting({});
        std::error_code ignored;
        fs::remove_all(s_folder, ignored);
    }

    static fs::path Catalogue() { return s_folder / "ZRPluginBase.cfg"; }

    // Runs op with its k-th allocation of the kind failing, k = 1, 2, ... until a run meets no
    // failure; every run starts from the same file. Returns the number of failure points.
    unsigned long FailEachAllocation(const Operation &op)
    {
        EXPECT_EQ(s_process->Result(), S_OK);
        if (s_process->Result() != S_OK) return 0;
        const auto contentOf = [&op](const fs::path &path) {
            const std::string bytes = path.empty() ? std::string() : ReadBytes(path);
            return op.content ? op.content(bytes) : bytes;
        };
        const std::string beforeBytes = op.file.empty() ? std::string() : ReadBytes(op.file);
        const std::string before = op.content ? op.content(beforeBytes) : beforeBytes;
        // What a run without failures writes.
        EXPECT_EQ(op.run(), S_OK) << op.name << " fails without any allocation failure";
        const std::string written = contentOf(op.file);
        unsigned long points = 0;
        for (unsigned long k = 1;; ++k) {
            if (!op.file.empty()) WriteBytes(op.file, beforeBytes);
            ReleaseRegistryCache();
            faults::Arm(GetParam(), k);
            const HRESULT hr = op.run();
            const bool met = faults::Disarm();
            if (!met) {
                EXPECT_EQ(hr, S_OK) << op.name << " without a failure at point " << k;
                break;
            }
            ++points;
            const std::string after = contentOf(op.file);
            // S_OK is the truth when the failure came after the operation was done (its file
            // fully written) and cost it nothing, or where the operation keeps such failures
            // to itself by design.
            const bool done = !op.file.empty() && after == written;
            if (hr == S_OK && !done && !(op.swallowedOk && op.swallowedOk()))
                ADD_FAILURE() << op.name << ": " << faults::KindName(GetParam()) << " failure " << k
                              << " ended in S_OK (ZRPB_FAULT_BACKTRACE=" << k << " shows where)";
            if (!op.file.empty()) {
                EXPECT_TRUE(after == before || after == written || (op.alsoRight && op.alsoRight(after)))
                    << op.name << ": " << faults::KindName(GetParam()) << " failure " << k
                    << " left the file neither as it was nor fully written (ZRPB_FAULT_BACKTRACE=" << k
                    << " shows where): " << after.size() << " bytes, " << before.size() << " before, " << written.size()
                    << " written";
            }
            if (k > 100000) {
                ADD_FAILURE() << op.name << " still meets failures after 100000 points";
                break;
            }
        }
        // And once more without failures, as the process goes on.
        if (!op.file.empty()) WriteBytes(op.file, beforeBytes);
        ReleaseRegistryCache();
        EXPECT_EQ(op.run(), S_OK) << op.name << " no longer succeeds after the failures";
        std::printf("allocation failures: %s, %s: %lu points\n", op.name, faults::KindName(GetParam()), points);
        return points;
    }

    // The self-registration of the module at path, against a registry file of its own.
    void RegisterWithFailures(const char *name, const char *path)
    {
        const fs::path registry = s_folder / "registry";
        setenv("WINCOMPAT_REGISTRY", registry.c_str(), 1);
        void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        using Entry = HRESULT (*)();
        const auto registerServer = reinterpret_cast<Entry>(dlsym(module, "DllRegisterServer"));
        const auto unregisterServer = reinterpret_cast<Entry>(dlsym(module, "DllUnregisterServer"));
        ASSERT_TRUE(registerServer && unregisterServer);
        ASSERT_EQ(registerServer(), S_OK);
        ASSERT_EQ(unregisterServer(), S_OK);
        FailEachAllocation({name, registerServer, registry, nullptr, RegistryContent, nullptr});
        EXPECT_EQ(unregisterServer(), S_OK);
        dlclose(module);
        unsetenv("WINCOMPAT_REGISTRY");
    }

    static inline fs::path s_folder;
    static inline InProcessService *s_process = nullptr;
};

#define RETURN_IF_FAILED(expression)                                                                                   \
    do {                                                                                                               \
        const HRESULT hr_ = (expression);                                                                              \
        if (FAILED(hr_)) return hr_;                                                                                   \
    } while (0)

HRESULT CommitFullDescription(const GUID &plugin)
{
    std::optional<faults::Paused> paused(std::in_place);
    const kit::BString company(OLESTR("Company & Sons")), product(OLESTR("Product \u00E9")),
        copyright(OLESTR("(c) 2026")), version(OLESTR("1.2.3")), key(OLESTR("en")), name(OLESTR("A name")),
        description(OLESTR("<described>")), property(OLESTR("SortOrder")), order(OLESTR("42"));
    paused.reset();
    HRESULT hr;
    const kit::ComPtr<IZRPBRegistration> service = NewService(hr);
    RETURN_IF_FAILED(hr);
    kit::ComPtr<IZRPBPluginRegistration> registration;
    RETURN_IF_FAILED(service->CreatePluginRegistration(plugin, kCategory, &registration));
    RETURN_IF_FAILED(registration->SetCompany(company.Get()));
    RETURN_IF_FAILED(registration->SetProduct(product.Get()));
    RETURN_IF_FAILED(registration->SetCopyright(copyright.Get()));
    RETURN_IF_FAILED(registration->SetVersion(version.Get()));
    RETURN_IF_FAILED(registration->SetVisibleName(key.Get(), name.Get()));
    RETURN_IF_FAILED(registration->SetDescription(key.Get(), description.Get()));
    RETURN_IF_FAILED(registration->AddInterface(IID_IZRPBPluginInfo));
    RETURN_IF_FAILED(registration->SetProperty(property.Get(), order.Get()));
    return registration->Commit();
}

HRESULT ReadMap(IZRStringMap *map)
{
    LONG count = 0;
    RETURN_IF_FAILED(map->GetCount(&count));
    for (LONG i = 0; i < count; ++i) {
        kit::BString key, value;
        RETURN_IF_FAILED(map->GetKey(i, &key));
        RETURN_IF_FAILED(map->GetValue(key.Get(), &value));
    }
    return S_OK;
}

HRESULT EnumerateAndReadEverything()
{
    std::optional<faults::Paused> paused(std::in_place);
    const kit::BString key(OLESTR("EN"));
    paused.reset();
    HRESULT hr;
    const kit::ComPtr<IZRPBRegistration> service = NewService(hr);
    RETURN_IF_FAILED(hr);
    kit::ComPtr<IZRPBPluginInfoEnumerator> enumerator;
    RETURN_IF_FAILED(service->EnumeratePlugins(kCategory, &enumerator));
    int seen = 0;
    for (;;) {
        VARIANT_BOOL more = VARIANT_FALSE;
        RETURN_IF_FAILED(enumerator->MoveNext(&more));
        if (more != VARIANT_TRUE) break;
        kit::ComPtr<IZRPBPluginInfo> info;
        RETURN_IF_FAILED(enumerator->GetCurrent(&info));
        GUID guid{};
        LONG order = 0;
        kit::BString text;
        RETURN_IF_FAILED(info->GetPluginClsid(&guid));
        RETURN_IF_FAILED(info->GetCategory(&guid));
        for (auto get : {&IZRPBPluginInfo::GetPluginClsidStr, &IZRPBPluginInfo::GetCategoryStr,
                         &IZRPBPluginInfo::GetVersion, &IZRPBPluginInfo::GetCopyright}) {
            RETURN_IF_FAILED((info.Get()->*get)(&text));
            if (!text.Get()) return E_POINTER;
        }
        // What was read must be what was committed: a failure swallowed on the way must not
        // have cost the answer anything.
        auto expect = [](const kit::BString &got, const OLECHAR *wanted) {
            const size_t length = std::char_traits<OLECHAR>::length(wanted);
            const bool same = got.Get() && got.Length() == length &&
                              std::char_traits<OLECHAR>::compare(got.Get(), wanted, length) == 0;
            return same ? S_OK : E_UNEXPECTED;
        };
        RETURN_IF_FAILED(info->GetProduct(&text));
        RETURN_IF_FAILED(expect(text, OLESTR("Product \u00E9")));
        RETURN_IF_FAILED(info->GetCompany(&text));
        RETURN_IF_FAILED(expect(text, OLESTR("Company & Sons")));
        RETURN_IF_FAILED(info->GetVisibleName(key.Get(), &text));
        RETURN_IF_FAILED(expect(text, OLESTR("A name")));
        RETURN_IF_FAILED(info->GetDescription(key.Get(), &text));
        RETURN_IF_FAILED(expect(text, OLESTR("<described>")));
        for (auto table : {&IZRPBPluginInfo::GetProperties, &IZRPBPluginInfo::GetDescriptions,
                           &IZRPBPluginInfo::GetVisibleNames}) {
            kit::ComPtr<IZRStringMap> map;
            RETURN_IF_FAILED((info.Get()->*table)(&map));
            RETURN_IF_FAILED(ReadMap(map.Get()));
        }
        kit::ComPtr<IZRStringList> interfaces;
        RETURN_IF_FAILED(info->GetInterfaces(&interfaces));
        LONG count = 0;
        RETURN_IF_FAILED(interfaces->GetCount(&count));
        if (count != 1) return E_UNEXPECTED;
        for (LONG i = 0; i < count; ++i) RETURN_IF_FAILED(interfaces->GetItem(i, &text));
        RETURN_IF_FAILED(info->GetSortOrder(&order));
        if (order != 42) return E_UNEXPECTED;
        ++seen;
    }
    // A listing that quietly dropped a description is no success either.
    return seen == 2 ? S_OK : E_UNEXPECTED;
}

TEST_P(AllocationFailures, Commit)
{
    ASSERT_EQ(CommitFullDescription(NumberedGuid(0xA110CA7E, 10)), S_OK);
    // A plugin of each kind's own, which the file does not hold yet: over a complete earlier
    // description, a half-written one would look complete.
    const GUID plugin = NumberedGuid(0xA110CA7E, 20 + static_cast<unsigned>(GetParam()));
    FailEachAllocation({"commit", [plugin] { return CommitFullDescription(plugin); }, Catalogue(), nullptr, nullptr, nullptr});
    // The tests after this one find the category as it was.
    HRESULT hr;
    const kit::ComPtr<IZRPBRegistration> service = NewService(hr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(service->RemovePluginRegistration(plugin, kCategory), S_OK);
}

TEST_P(AllocationFailures, EnumerateAndReadEveryGetter)
{
    ASSERT_EQ(CommitFullDescription(NumberedGuid(0xA110CA7E, 10)), S_OK);
    ASSERT_EQ(CommitFullDescription(NumberedGuid(0xA110CA7E, 11)), S_OK);
    // The operation checks its whole answer itself, so S_OK means it got all of it: a failure
    // the library absorbs by design (a sort that works in place when it gets no buffer) is fine.
    FailEachAllocation({"enumerate and read", EnumerateAndReadEverything, {}, [] { return true; }, nullptr, nullptr});
}

// The example plugins describe themselves through the service in their DllInstall. The bulk
// installation keeps a module's result to itself, so S_OK after a failure is right when the
// failure cost a module its registration.
TEST_P(AllocationFailures, InstallAFolder)
{
    const fs::path plugins = fs::path(ALLOC_TEST_PLUGINS);
    auto install = [plugins] {
        std::optional<faults::Paused> paused(std::in_place);
        const kit::BString folder(kit::FromUtf8(plugins.string())), extension(OLESTR(".so"));
        paused.reset();
        HRESULT hr;
        const kit::ComPtr<IZRPBRegistration> service = NewService(hr);
        RETURN_IF_FAILED(hr);
        kit::ComPtr<IZRPBInstallationHelper> helper;
        RETURN_IF_FAILED(service.QueryInterface(IID_IZRPBInstallationHelper, helper));
        return helper->InstallPlugins(folder.Get(), extension.Get(), VARIANT_FALSE);
    };
    const std::string empty = "<XMLRegistry />\n";
    WriteBytes(Catalogue(), empty);
    ReleaseRegistryCache();
    ASSERT_EQ(install(), S_OK);
    const std::string complete = ReadBytes(Catalogue());
    WriteBytes(Catalogue(), empty);
    ReleaseRegistryCache();
    auto registrationLost = [complete] { return ReadBytes(Catalogue()) != complete; };
    // Each module registers itself, so an installation that failed part-way leaves the
    // modules before it registered: right, as long as each description there is whole.
    const std::map<std::string, std::string> described = PluginKeys(complete);
    auto wholeDescriptions = [described](const std::string &after) {
        for (const auto &[key, printed] : PluginKeys(after)) {
            const auto found = described.find(key);
            if (found == described.end() || found->second != printed) return false;
        }
        return true;
    };
    FailEachAllocation({"install a folder", install, Catalogue(), registrationLost, nullptr, wholeDescriptions});
}

TEST_P(AllocationFailures, DllRegisterServer) { RegisterWithFailures("DllRegisterServer", ALLOC_TEST_SERVER); }

// The collections module registers by the same rule: what a failed run wrote goes again.
TEST_P(AllocationFailures, DllRegisterServerOfTheCollections)
{
    RegisterWithFailures("DllRegisterServer of ZRCollections", ALLOC_TEST_COLLECTIONS);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, AllocationFailures,
                         ::testing::Values(Kind::New, Kind::Malloc, Kind::SysAllocString, Kind::CoTaskMemAlloc),
                         [](const ::testing::TestParamInfo<Kind> &info) {
                             switch (info.param) {
                             case Kind::New: return std::string("OperatorNew");
                             case Kind::Malloc: return std::string("Malloc");
                             case Kind::SysAllocString: return std::string("SysAllocString");
                             case Kind::CoTaskMemAlloc: return std::string("CoTaskMemAlloc");
                             }
                             return std::string("Unknown");
                         });

} // namespace
