// The ZRCollections module as a client program meets it: the module file beside the test
// program, loaded once and kept, its four exports found by name. Helpers for HRESULT
// messages, texts and apartments that every test file of the collections uses.
#pragma once

#include "kit/bstr.h"
#include "kit/com_ptr.h"
#include "kit/handles.h"

#include <ZRCollections.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// HRESULTs print as hexadecimal in failure messages.
struct Hr {
    HRESULT value;
    bool operator==(const Hr &) const = default;
};
inline void PrintTo(const Hr &hr, std::ostream *os) { *os << "0x" << std::hex << static_cast<uint32_t>(hr.value); }
#define EXPECT_HR(expected, expression) EXPECT_EQ(Hr{expected}, Hr{expression})
#define ASSERT_HR(expected, expression) ASSERT_EQ(Hr{expected}, Hr{expression})

class CollectionsModule {
public:
    // The loaded module; a test that cannot load it fails here.
    static CollectionsModule &Get();

    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void **object) const { return m_getClassObject(clsid, iid, object); }
    HRESULT CanUnloadNow() const { return m_canUnloadNow(); }
    HRESULT Register() const { return m_register(); }
    HRESULT Unregister() const { return m_unregister(); }
    // The module's path as the loader reports it.
    const kit::WString &Path() const { return m_path; }

    // New objects from the module's own class objects, without COM activation.
    kit::ComPtr<IZRStringMapBuilder> NewMap() const;
    kit::ComPtr<IZRStringListBuilder> NewList() const;

private:
    CollectionsModule();

    using GetClassObjectFunction = HRESULT(STDAPICALLTYPE *)(REFCLSID, REFIID, void **);
    using PlainFunction = HRESULT(STDAPICALLTYPE *)();

    HMODULE m_module = nullptr;
    kit::WString m_path;
    GetClassObjectFunction m_getClassObject = nullptr;
    PlainFunction m_canUnloadNow = nullptr;
    PlainFunction m_register = nullptr;
    PlainFunction m_unregister = nullptr;
};

// The module's texts as UTF-8, for readable comparisons and messages.
std::string Utf8(BSTR text);
std::string Utf8(const kit::WString &text);

// A BSTR of a UTF-8 text, for the arguments of the interfaces.
kit::BString Bstr(const std::string &text);

// Everything a list reading face holds, in order.
std::vector<std::string> ItemsOf(IZRStringList *list);
// Keys of a map in order, and the value of one key.
std::vector<std::string> KeysOf(IZRStringMap *map);
std::string ValueOf(IZRStringMap *map, const std::string &key);

void AddAll(IZRStringListBuilder *list, std::initializer_list<const char *> texts);

// An out pointer's value before the call, so that a method that leaves it alone is caught.
inline BSTR Untouched()
{
    static OLECHAR text[] = OLESTR("untouched");
    return text;
}

// The reference count of an object, read without changing it.
inline ULONG RefCount(IUnknown *object)
{
    object->AddRef();
    return object->Release();
}

