#include "string_collections.h"

#include "kit/bstr.h"
#include "kit/class_factory.h"
#include "kit/com_object.h"
#include "kit/creator.h"
#include "kit/dispatch_impl.h"
#include "kit/object_root.h"
#include "registration_fixture.h"

#include <gtest/gtest.h>

namespace regtest {

const OLECHAR RefusedKey[] = OLESTR("refused");

namespace {

using Texts = std::vector<kit::WString>;

HRESULT CopyOut(const kit::WString &text, BSTR *out)
{
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

class CTestStringMap : public IZRStringMapBuilder, public CComObjectRootEx<CComMultiThreadModel> {
public:
    static kit::InterfaceTable InterfaceTable() noexcept
    {
        static const kit::InterfaceEntry entries[] = {
            kit::Serve<CTestStringMap, IZRStringMapBuilder>(IID_IZRStringMapBuilder),
            kit::Serve<CTestStringMap, IZRStringMapBuilder>(IID_IZRStringMap),
        };
        return entries;
    }

    STDMETHOD(GetCount)(LONG *count) override
    {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(m_keys.size());
        return S_OK;
    }
    STDMETHOD(GetKey)(LONG index, BSTR *key) override
    {
        if (index < 0 || static_cast<size_t>(index) >= m_keys.size()) return E_INVALIDARG;
        return CopyOut(m_keys[static_cast<size_t>(index)], key);
    }
    STDMETHOD(GetValue)(BSTR key, BSTR *value) override
    {
        for (size_t i = 0; i < m_keys.size(); ++i)
            if (m_keys[i] == kit::WString(key, SysStringLen(key))) return CopyOut(m_values[i], value);
        return E_INVALIDARG;
    }
    STDMETHOD(Add)(BSTR key, BSTR value) override
    {
        if (kit::WString(key, SysStringLen(key)) == RefusedKey) return AddRefusal;
        m_keys.emplace_back(key, SysStringLen(key));
        m_values.emplace_back(value, SysStringLen(value));
        return S_OK;
    }

private:
    Texts m_keys, m_values;
};

class CTestStringList : public IZRStringList, public CComObjectRootEx<CComMultiThreadModel> {
public:
    static kit::InterfaceTable InterfaceTable() noexcept
    {
        static const kit::InterfaceEntry entries[] = {kit::Serve<CTestStringList, IZRStringList>(IID_IZRStringList)};
        return entries;
    }

    STDMETHOD(GetCount)(LONG *count) override
    {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(m_items.size());
        return S_OK;
    }
    STDMETHOD(GetItem)(LONG index, BSTR *item) override
    {
        if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return E_INVALIDARG;
        return CopyOut(m_items[static_cast<size_t>(index)], item);
    }

    Texts m_items;
};

class CTestStringListBuilder
    : public IDispatchImpl<IZRStringListBuilder, &IID_IZRStringListBuilder, &LIBID_ZRCollectionsLib, 1, 0>,
      public CComObjectRootEx<CComMultiThreadModel> {
public:
    static kit::InterfaceTable InterfaceTable() noexcept
    {
        static const kit::InterfaceEntry entries[] = {
            kit::Serve<CTestStringListBuilder, IZRStringListBuilder>(IID_IZRStringListBuilder),
            kit::Serve<CTestStringListBuilder, IZRStringListBuilder>(IID_IDispatch),
        };
        return entries;
    }

    STDMETHOD(GetCount)(LONG *count) override
    {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(m_items.size());
        return S_OK;
    }
    STDMETHOD(Add)(BSTR text) override
    {
        m_items.emplace_back(text, SysStringLen(text));
        return S_OK;
    }
    STDMETHOD(Insert)(LONG, BSTR) override { return E_NOTIMPL; }
    STDMETHOD(Remove)(LONG) override { return E_NOTIMPL; }
    STDMETHOD(GetList)(IZRStringList **list) override
    {
        if (!list) return E_POINTER;
        *list = nullptr;
        CComObject<CTestStringList> *made = nullptr;
        if (HRESULT hr = CComObject<CTestStringList>::CreateInstance(&made); FAILED(hr)) return hr;
        made->m_items = m_items;
        return made->QueryInterface(IID_IZRStringList, reinterpret_cast<void **>(list));
    }

private:
    Texts m_items;
};

template <class Object>
DWORD RegisterClassOf(REFCLSID clsid)
{
    CComObjectCached<CComClassFactory> *factory = nullptr;
    kit::CreatorFunc *creator = &CComCreator<CComObject<Object>>::CreateInstance;
    EXPECT_EQ(S_OK, kit::CreateObject(reinterpret_cast<void *>(creator), &factory));
    if (!factory) return 0;
    const kit::ComPtr<IClassFactory> held(factory);
    DWORD cookie = 0;
    EXPECT_EQ(S_OK, CoRegisterClassObject(clsid, held.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    return cookie;
}

} // namespace

RegisteredCollections::RegisteredCollections()
    : m_mapCookie(RegisterClassOf<CTestStringMap>(CLSID_ZRStringMap)),
      m_listCookie(RegisterClassOf<CTestStringListBuilder>(CLSID_ZRStringList))
{
}

RegisteredCollections::~RegisteredCollections()
{
    for (DWORD cookie : {m_mapCookie, m_listCookie}) {
        if (cookie) {
            EXPECT_EQ(S_OK, CoRevokeClassObject(cookie));
        }
    }
}

std::vector<std::pair<std::string, std::string>> MapEntries(IZRStringMap *map)
{
    std::vector<std::pair<std::string, std::string>> entries;
    LONG count = -1;
    EXPECT_EQ(S_OK, map->GetCount(&count));
    for (LONG i = 0; i < count; ++i) {
        kit::BString key, value;
        EXPECT_EQ(S_OK, map->GetKey(i, &key));
        EXPECT_EQ(S_OK, map->GetValue(key.Get(), &value));
        entries.emplace_back(Utf8(key.Get()), Utf8(value.Get()));
    }
    return entries;
}

std::vector<std::string> ListItems(IZRStringList *list)
{
    std::vector<std::string> items;
    LONG count = -1;
    EXPECT_EQ(S_OK, list->GetCount(&count));
    for (LONG i = 0; i < count; ++i) {
        kit::BString item;
        EXPECT_EQ(S_OK, list->GetItem(i, &item));
        items.push_back(Utf8(item.Get()));
    }
    return items;
}

} // namespace regtest
