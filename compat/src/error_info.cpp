// Error objects: CreateErrorInfo's object and the calling thread's current error object.
#include <windows.h>

#include <atomic>
#include <new>
#include <string>

namespace {

using Text = std::basic_string<OLECHAR>;

// A null text is kept as the empty text; the getters then hand out an empty BSTR, never null.
Text TextOf(LPCOLESTR text) { return text ? Text(text) : Text(); }

HRESULT CopyOut(const Text &text, BSTR *out)
{
    if (!out) return E_INVALIDARG;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IErrorInfo))
            *out = static_cast<IErrorInfo *>(this);
        else if (IsEqualGUID(iid, IID_ICreateErrorInfo))
            *out = static_cast<ICreateErrorInfo *>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_references;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetGUID(GUID *guid) override
    {
        if (!guid) return E_INVALIDARG;
        *guid = m_guid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR *source) override { return CopyOut(m_source, source); }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR *description) override { return CopyOut(m_description, description); }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR *helpFile) override { return CopyOut(m_helpFile, helpFile); }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD *context) override
    {
        if (!context) return E_INVALIDARG;
        *context = m_helpContext;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guid) override
    {
        m_guid = guid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR source) override { return Set(m_source, source); }
    HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR description) override { return Set(m_description, description); }
    HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR helpFile) override { return Set(m_helpFile, helpFile); }
    HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD context) override
    {
        m_helpContext = context;
        return S_OK;
    }

private:
    static HRESULT Set(Text &field, LPCOLESTR text)
    {
        try {
            field = TextOf(text);
            return S_OK;
        } catch (const std::bad_alloc &) {
            return E_OUTOFMEMORY;
        }
    }

    std::atomic<ULONG> m_references{1};
    GUID m_guid = GUID_NULL;
    Text m_source;
    Text m_description;
    Text m_helpFile;
    DWORD m_helpContext = 0;
};

// The thread's error object; whatever is left when the thread ends is released then.
class ThreadErrorObject {
public:
    ThreadErrorObject() = default;
    ThreadErrorObject(const ThreadErrorObject &) = delete;
    ThreadErrorObject &operator=(const ThreadErrorObject &) = delete;
    ~ThreadErrorObject() { Replace(nullptr); }

    void Replace(IErrorInfo *info) noexcept
    {
        if (info) info->AddRef();
        IErrorInfo *old = m_info;
        m_info = info;
        if (old) old->Release();
    }
    IErrorInfo *Take() noexcept
    {
        IErrorInfo *info = m_info;
        m_info = nullptr;
        return info;
    }

private:
    IErrorInfo *m_info = nullptr;
};

thread_local ThreadErrorObject t_errorObject;

} // namespace

STDAPI CreateErrorInfo(ICreateErrorInfo **pperrinfo)
{
    if (!pperrinfo) return E_INVALIDARG;
    auto *object = new (std::nothrow) ErrorObject();
    *pperrinfo = object;
    return object ? S_OK : E_OUTOFMEMORY;
}

STDAPI SetErrorInfo(ULONG dwReserved, IErrorInfo *perrinfo)
{
    if (dwReserved != 0) return E_INVALIDARG;
    t_errorObject.Replace(perrinfo);
    return S_OK;
}

STDAPI GetErrorInfo(ULONG dwReserved, IErrorInfo **pperrinfo)
{
    if (!pperrinfo) return E_INVALIDARG;
    *pperrinfo = nullptr;
    if (dwReserved != 0) return E_INVALIDARG;
    *pperrinfo = t_errorObject.Take();
    return *pperrinfo ? S_OK : S_FALSE;
}
