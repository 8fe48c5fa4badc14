// An IErrorInfo whose answers a test sets, with a visible reference count.
#pragma once

#include "kit/platform.h"

#include <string>

class FakeErrorInfo : public IErrorInfo {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IErrorInfo)) return E_NOINTERFACE;
        *out = static_cast<IErrorInfo *>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }

    HRESULT STDMETHODCALLTYPE GetGUID(GUID *guid) override
    {
        if (FAILED(guidResult)) return guidResult;
        *guid = errorGuid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR *out) override { return Give(sourceResult, source, out); }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR *out) override { return Give(descriptionResult, description, out); }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR *out) override { return Give(helpFileResult, helpFile, out); }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD *out) override
    {
        if (FAILED(helpContextResult)) return helpContextResult;
        *out = helpContext;
        return S_OK;
    }

    ULONG refs = 1; // the test's own
    HRESULT guidResult = S_OK, sourceResult = S_OK, descriptionResult = S_OK, helpFileResult = S_OK,
            helpContextResult = S_OK;
    GUID errorGuid{0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
    const OLECHAR *source = OLESTR("Fake.Source");
    const OLECHAR *description = OLESTR("Fake description");
    const OLECHAR *helpFile = nullptr; // a successful call that hands out no string
    DWORD helpContext = 42;
    int stringsHandedOut = 0;

private:
    HRESULT Give(HRESULT result, const OLECHAR *text, BSTR *out)
    {
        *out = nullptr;
        if (text) {
            *out = SysAllocString(text);
            ++stringsHandedOut;
        }
        return result;
    }
};
