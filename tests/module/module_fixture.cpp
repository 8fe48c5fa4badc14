#include "tests/module/module_fixture.h"

#include "kit/module_file_name.h"
#include "kit/text_conversion.h"

#include <cstdio>
#include <filesystem>
#include <random>

namespace moduletest {

namespace fs = std::filesystem;

const WString kClassKey = OLESTR("CLSID\\{64014770-1173-44c7-bbd9-143b3b4ee552}");
const WString kAppIdKey = OLESTR("AppID\\{64469707-C5C1-4152-A914-202DDF392F61}");
const WString kAppIdNameKey = OLESTR("AppID\\ZRPluginBase.DLL");

std::string Narrow(const WString &text) { return kit::ToUtf8(text); }
WString Widen(const std::string &text) { return kit::FromUtf8(text); }

namespace {

std::string Utf8(const fs::path &path)
{
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path PathOf(const WString &text)
{
    std::string utf8 = Narrow(text);
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

fs::path TestProgramFolder()
{
    WCHAR path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return PathOf(WString(path, length)).parent_path();
}

template <class F>
F Export(HMODULE module, const char *name)
{
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

} // namespace

void ServerFixture::SetUp()
{
    apartment = kit::EnterApartment(COINIT_MULTITHREADED);
    ASSERT_TRUE(apartment);
    // The quote and the blank make self-registration prove that the path goes in unchanged.
    std::random_device random;
    fs::path dir = fs::temp_directory_path() / ("zrpb module's-" + std::to_string(random()));
    scratch = Widen(Utf8(dir));
    while (longFolder && Utf8(dir).size() <= MAX_PATH) dir /= "a folder of a long installation path";
    fs::create_directories(dir);
    fs::path built = TestProgramFolder();
    fs::copy_file(built / ZRPB_MODULE_FILE, dir / ZRPB_MODULE_FILE);
    fs::copy_file(built / ZRPB_COLLECTIONS_FILE, dir / ZRPB_COLLECTIONS_FILE);
    folder = Widen(Utf8(dir));
    // The platform's own separator, as GetModuleFileNameW reports it.
    modulePath = Widen(Utf8((dir / ZRPB_MODULE_FILE).make_preferred()));
    module = LoadLibraryW(modulePath.c_str());
    ASSERT_NE(module, nullptr) << Narrow(modulePath);
    ASSERT_EQ(kit::ModuleFileName(module, modulePath), S_OK);
    server.getClassObject = Export<decltype(server.getClassObject)>(module, "DllGetClassObject");
    server.canUnloadNow = Export<decltype(server.canUnloadNow)>(module, "DllCanUnloadNow");
    server.registerServer = Export<decltype(server.registerServer)>(module, "DllRegisterServer");
    server.unregisterServer = Export<decltype(server.unregisterServer)>(module, "DllUnregisterServer");
    ASSERT_TRUE(server.getClassObject && server.canUnloadNow && server.registerServer && server.unregisterServer);
}

void ServerFixture::TearDown()
{
    if (server.unregisterServer) server.unregisterServer();
    // The module stays loaded: COM may still hold it, and a second load in a later test
    // comes from another folder anyway.
    apartment.Reset();
    std::error_code ignored;
    if (!scratch.empty()) fs::remove_all(PathOf(scratch), ignored);
}

std::optional<WString> ReadValue(const WString &key, const OLECHAR *name)
{
    kit::RegistryKey handle;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
    WCHAR data[1024] = {};
    DWORD size = sizeof data - sizeof(WCHAR);
    DWORD type = 0;
    LONG status = RegQueryValueExW(handle.Get(), name, nullptr, &type, reinterpret_cast<BYTE *>(data), &size);
    if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    WString text(data, size / sizeof(WCHAR));
    while (!text.empty() && text.back() == 0) text.pop_back();
    return text;
}

bool KeyExists(const WString &key)
{
    kit::RegistryKey handle;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    return true;
}

void WriteValue(const WString &key, const OLECHAR *name, const WString &text)
{
    kit::RegistryKey handle;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(handle.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

void DeleteTree(const WString &key) { RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str()); }

} // namespace moduletest
