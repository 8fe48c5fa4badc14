#include "collections_client.h"

#include "kit/text_conversion.h"

namespace {

// The module file sits beside the test program in the build's output folder.
kit::WString ModuleFileBesideProgram()
{
    std::vector<WCHAR> path(4096);
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    EXPECT_GT(length, 0u);
    EXPECT_LT(length, path.size());
    path.resize(length);
    path.push_back(0);
    PathRemoveFileSpecW(path.data());
    path.resize(path.size() + 260);
    kit::WString file = kit::FromUtf8(COLLECTIONS_MODULE_FILE);
    EXPECT_TRUE(PathAppendW(path.data(), file.c_str()));
    return kit::WString(path.data());
}

template <class Function>
Function Export(HMODULE module, const char *name)
{
    FARPROC found = GetProcAddress(module, name);
    EXPECT_NE(nullptr, found) << name;
    return reinterpret_cast<Function>(reinterpret_cast<void *>(found));
}

template <class Interface>
kit::ComPtr<Interface> NewObject(const CollectionsModule &module, REFCLSID clsid, REFIID iid)
{
    kit::ComPtr<IClassFactory> factory;
    EXPECT_HR(S_OK, module.GetClassObject(clsid, IID_IClassFactory, factory.AsOut()));
    kit::ComPtr<Interface> object;
    if (factory) {
        EXPECT_HR(S_OK, factory->CreateInstance(nullptr, iid, object.AsOut()));
    }
    return object;
}

} // namespace

CollectionsModule &CollectionsModule::Get()
{
    static CollectionsModule module;
    return module;
}

CollectionsModule::CollectionsModule()
{
    kit::WString file = ModuleFileBesideProgram();
    m_module = LoadLibraryW(file.c_str());
    if (!m_module) {
        ADD_FAILURE() << "cannot load " << Utf8(file) << ": error " << GetLastError();
        return;
    }
    std::vector<WCHAR> path(4096);
    DWORD length = GetModuleFileNameW(m_module, path.data(), static_cast<DWORD>(path.size()));
    m_path.assign(path.data(), length);
    m_getClassObject = Export<GetClassObjectFunction>(m_module, "DllGetClassObject");
    m_canUnloadNow = Export<PlainFunction>(m_module, "DllCanUnloadNow");
    m_register = Export<PlainFunction>(m_module, "DllRegisterServer");
    m_unregister = Export<PlainFunction>(m_module, "DllUnregisterServer");
}

kit::ComPtr<IZRStringMapBuilder> CollectionsModule::NewMap() const
{
    return NewObject<IZRStringMapBuilder>(*this, CLSID_ZRStringMap, IID_IZRStringMapBuilder);
}

kit::ComPtr<IZRStringListBuilder> CollectionsModule::NewList() const
{
    return NewObject<IZRStringListBuilder>(*this, CLSID_ZRStringList, IID_IZRStringListBuilder);
}

std::string Utf8(BSTR text) { return text ? kit::ToUtf8(kit::WString(text, SysStringLen(text))) : std::string(); }

std::string Utf8(const kit::WString &text) { return kit::ToUtf8(text); }

kit::BString Bstr(const std::string &text) { return kit::BString(kit::FromUtf8(text)); }

std::vector<std::string> ItemsOf(IZRStringList *list)
{
    std::vector<std::string> items;
    LONG count = -1;
    EXPECT_HR(S_OK, list->GetCount(&count));
    for (LONG i = 0; i < count; ++i) {
        kit::BString item;
        EXPECT_HR(S_OK, list->GetItem(i, &item));
        items.push_back(Utf8(item.Get()));
    }
    return items;
}

std::vector<std::string> KeysOf(IZRStringMap *map)
{
    std::vector<std::string> keys;
    LONG count = -1;
    EXPECT_HR(S_OK, map->GetCount(&count));
    for (LONG i = 0; i < count; ++i) {
        kit::BString key;
        EXPECT_HR(S_OK, map->GetKey(i, &key));
        keys.push_back(Utf8(key.Get()));
    }
    return keys;
}

std::string ValueOf(IZRStringMap *map, const std::string &key)
{
    kit::BString value;
    EXPECT_HR(S_OK, map->GetValue(Bstr(key).Get(), &value)) << key;
    return Utf8(value.Get());
}

void AddAll(IZRStringListBuilder *list, std::initializer_list<const char *> texts)
{
    for (const char *text : texts) EXPECT_HR(S_OK, list->Add(Bstr(text).Get())) << text;
}
