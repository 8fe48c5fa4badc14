// CZRPBPluginRegistration: one plugin's description in memory, with a writing face
// (IZRPBPluginRegistration, which commits to the catalogue) and a reading face
// (IZRPBPluginInfo). The registration service makes and loads these objects
// (plugin_objects.h); read-only ones, as an enumeration hands out, refuse the writing face.
//
// An object is not bound to the catalogue: it is loaded once, and a commit opens the plugin
// key afresh. What it holds is a PluginRecord (plugin_record.h): a writable object owns its
// record, while a read-only one may show a record that others share and nobody changes.
#pragma once

#include "kit/bstr.h"
#include "kit/dispatch_impl.h"
#include "kit/error_info.h"
#include "kit/interface_map.h"
#include "kit/object_root.h"
#include "kit/thread_model.h"
#include "registration/plugin_record.h"
#include "store/xml_registry.h"

#include <ZRPluginBase.h>

#include <boost/shared_ptr.hpp>

#include <set>

// The reading face's IDispatch, which is the object's. Marshalling hands a late-bound client
// only the object's IDispatch, so while the object is writable the names of the writing face are
// found there too, under identifiers of their own; the writing face's own IDispatch is untouched.
template <class Owner>
class CZRPBPluginInfoDispatch : public IDispatchImpl<IZRPBPluginInfo, &IID_IZRPBPluginInfo, &LIBID_ZRPluginBaseLib, 1, 0> {
    using InfoDispatch = IDispatchImpl<IZRPBPluginInfo, &IID_IZRPBPluginInfo, &LIBID_ZRPluginBaseLib, 1, 0>;
    // The type library numbers both faces' members from one base (0x6002xxxx); the writing
    // face's are marked with a bit that none of them has.
    static constexpr DISPID kWritingFace = 0x00100000;

    IDispatch *WritingFace() noexcept
    {
        Owner *owner = static_cast<Owner *>(this);
        return owner->IsWritable() ? static_cast<IZRPBPluginRegistration *>(owner) : nullptr;
    }

public:
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) override
    {
        HRESULT hr = InfoDispatch::GetIDsOfNames(riid, names, count, lcid, ids);
        IDispatch *writing = hr == DISP_E_UNKNOWNNAME ? WritingFace() : nullptr;
        if (!writing) return hr;
        hr = writing->GetIDsOfNames(riid, names, count, lcid, ids);
        // Only the member's identifier is marked; those of named arguments stay as they are.
        if (SUCCEEDED(hr) && count > 0 && ids[0] > 0) ids[0] |= kWritingFace;
        return hr;
    }
    STDMETHOD(Invoke)(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                      EXCEPINFO *exception, UINT *argumentError) override
    {
        if (id <= 0 || (id & kWritingFace) == 0)
            return InfoDispatch::Invoke(id, riid, lcid, flags, params, result, exception, argumentError);
        IDispatch *writing = WritingFace();
        if (!writing) return DISP_E_MEMBERNOTFOUND;
        return writing->Invoke(id & ~kWritingFace, riid, lcid, flags, params, result, exception, argumentError);
    }

protected:
    ~CZRPBPluginInfoDispatch() = default;
};

class CZRPBPluginRegistration
    : public IDispatchImpl<IZRPBPluginRegistration, &IID_IZRPBPluginRegistration, &LIBID_ZRPluginBaseLib, 1, 0>,
      public CZRPBPluginInfoDispatch<CZRPBPluginRegistration>,
      public kit::SupportErrorInfoImpl<&IID_IZRPBPluginRegistration, &IID_IZRPBPluginInfo>,
      public CComObjectRootEx<CComMultiThreadModel> {
public:
    static kit::InterfaceTable InterfaceTable() noexcept;
    bool IsWritable() const noexcept { return !m_readOnly; }

    // Sets the identity and the access, then reads the description below key. Absent parts
    // read as empty; nothing is reported. Called once, on a new object.
    HRESULT LoadFromKey(REFCLSID plugin, REFGUID category, bool readOnly, CXmlRegistry &key);
    // Makes the object a read-only view of record (not null), which it shares. Called once,
    // on a new object.
    void ShowRecord(boost::shared_ptr<const PluginRecord> record) noexcept;

    // IZRPBPluginRegistration
    STDMETHOD(SetCompany)(BSTR company) override;
    STDMETHOD(SetProduct)(BSTR product) override;
    STDMETHOD(SetCopyright)(BSTR copyright) override;
    STDMETHOD(SetVersion)(BSTR version) override;
    STDMETHOD(SetVisibleName)(BSTR key, BSTR name) override;
    STDMETHOD(SetDescription)(BSTR key, BSTR description) override;
    STDMETHOD(AddInterface)(REFIID iid) override;
    STDMETHOD(AddInterfaceStr)(BSTR iid) override;
    STDMETHOD(ClearInterfaces)() override;
    STDMETHOD(SetProperty)(BSTR name, BSTR value) override;
    STDMETHOD(RemoveProperty)(BSTR name) override;
    STDMETHOD(Commit)() override;

    // IZRPBPluginInfo
    STDMETHOD(GetPluginClsid)(GUID *plugin) override;
    STDMETHOD(GetPluginClsidStr)(BSTR *plugin) override;
    STDMETHOD(GetCategory)(GUID *category) override;
    STDMETHOD(GetCategoryStr)(BSTR *category) override;
    STDMETHOD(GetProduct)(BSTR *product) override;
    STDMETHOD(GetVersion)(BSTR *version) override;
    STDMETHOD(GetCopyright)(BSTR *copyright) override;
    STDMETHOD(GetCompany)(BSTR *company) override;
    STDMETHOD(GetProperties)(IZRStringMap **table) override;
    STDMETHOD(GetDescriptions)(IZRStringMap **table) override;
    STDMETHOD(GetVisibleNames)(IZRStringMap **table) override;
    STDMETHOD(GetVisibleName)(BSTR key, BSTR *name) override;
    STDMETHOD(GetDescription)(BSTR key, BSTR *description) override;
    STDMETHOD(GetInterfaces)(IZRStringList **interfaces) override;
    STDMETHOD(GetSortOrder)(LONG *order) override;

private:
    // The frame of every write: refused on a read-only object, then the body at the boundary,
    // which names method in the error object of a failure. The helpers below take the name of
    // the interface method they serve.
    template <class Body>
    HRESULT Write(const char *method, Body &&body) noexcept;
    using TextField = RecordText PluginRecord::*;
    using TableField = CZRPBTextTable PluginRecord::*;
    HRESULT SetText(const char *method, TextField field, BSTR text) noexcept;
    HRESULT SetKeyedText(const char *method, TableField table, BSTR key, BSTR text) noexcept;
    HRESULT GetText(const char *method, TextField field, BSTR *out) noexcept;
    HRESULT GetGuidText(const char *method, GUID PluginRecord::*guid, BSTR *out) noexcept;
    HRESULT GetTable(const char *method, TableField table, IZRStringMap **out) noexcept;
    HRESULT GetKeyedText(const char *method, TableField table, BSTR key, BSTR *out) noexcept;
    HRESULT WriteDescription(CXmlRegistry &key);

    // What the reading face shows; null reads as an empty description.
    const PluginRecord &Record() const noexcept;
    // The record to change, which a writable object owns.
    PluginRecord &OwnRecord();

    boost::shared_ptr<const PluginRecord> m_record;
    boost::shared_ptr<PluginRecord> m_ownRecord; // the same record, when it is the object's own
    // What the next commit deletes from the catalogue: the object no longer holds these, so
    // merging alone would leave them stored.
    std::set<kit::WString> m_removedProperties;
    bool m_interfacesCleared = false;
    bool m_readOnly = false;
};
