#include "kit/error_info.h"

#include "errors/error_message.h"
#include "kit/com_ptr.h"

#include <utility>

namespace kit {

namespace {

struct ErrorDetail {
    HRESULT hr = S_OK;
    WString text;
};

thread_local ErrorDetail t_detail;

WString MethodPrefix(const char *method)
{
    WString text;
    for (const char *p = method; p && *p; ++p) text.push_back(static_cast<WCHAR>(*p));
    text += OLESTR(": ");
    return text;
}

} // namespace

WString ErrorDescription(const char *method, HRESULT hr) { return MethodPrefix(method) + HresultMessage(hr); }

void SetErrorDetail(HRESULT hr, WString detail) noexcept
{
    t_detail.hr = hr;
    t_detail.text = std::move(detail);
}

void ClearErrorDetail() noexcept
{
    t_detail.hr = S_OK;
    t_detail.text.clear();
}

WString ErrorDetailOf(HRESULT hr) { return FAILED(hr) && t_detail.hr == hr ? t_detail.text : WString(); }

void SetErrorObject(const ErrorOrigin &origin, HRESULT hr) noexcept
{
    try {
        const bool detailed = FAILED(hr) && t_detail.hr == hr && !t_detail.text.empty();
        const WString description = detailed ? MethodPrefix(origin.method) + t_detail.text : ErrorDescription(origin.method, hr);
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
