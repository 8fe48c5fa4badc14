#include "kit/error_info.h"

#include "errors/error_message.h"
#include "kit/com_ptr.h"

#include <utility>

namespace kit {

std::atomic<unsigned> detail::g_threadsWithErrorDetail{0};

namespace {

// One thread's detail; an empty text is none.
struct ErrorDetail {
    HRESULT hr = S_OK;
    WString text;

    void Set(HRESULT code, WString detail) noexcept
    {
        if (text.empty() && !detail.empty()) detail::g_threadsWithErrorDetail.fetch_add(1, std::memory_order_relaxed);
        if (!text.empty() && detail.empty()) detail::g_threadsWithErrorDetail.fetch_sub(1, std::memory_order_relaxed);
        hr = code;
        text = std::move(detail);
    }
    ~ErrorDetail() { Set(S_OK, WString()); }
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

void SetErrorDetail(HRESULT hr, WString detail) noexcept { t_detail.Set(hr, std::move(detail)); }

void ClearErrorDetail() noexcept { t_detail.Set(S_OK, WString()); }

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
