#include "kit/error_info.h"

#include "error_texts/error_message.h"
#include "kit/com_ptr.h"

namespace kit {

WString ErrorDescription(const char *method, HRESULT hr)
{
    WString text;
    for (const char *p = method; p && *p; ++p) text.push_back(static_cast<WCHAR>(*p));
    text += OLESTR(": ");
    text += HresultMessage(hr);
    return text;
}

void SetErrorObject(const ErrorOrigin &origin, HRESULT hr) noexcept
{
    try {
        const WString description = ErrorDescription(origin.method, hr);
        ComPtr<ICreateErrorInfo> created;
        if (FAILED(CreateErrorInfo(&created))) return;
        created->SetGUID(origin.iid);
        created->SetSource(const_cast<LPOLESTR>(origin.source));
        created->SetDescription(const_cast<LPOLESTR>(description.c_str()));
        ComPtr<IErrorInfo> info;
        if (SUCCEEDED(created->QueryInterface(IID_IErrorInfo, info.AsOut()))) SetErrorInfo(0, info.Get());
    } catch (...) {
        // Without memory for the text the caller still has the HRESULT.
    }
}

} // namespace kit
