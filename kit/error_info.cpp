#include "kit/error_info.h"

#include "error_texts/error_message.h"
#include "kit/com_ptr.h"

#include <algorithm>
#include <iterator>

namespace kit {

std::atomic<unsigned> detail::g_threadsWithErrorDetail{0};

namespace {

// One thread's detail; an empty text is none. Kept in a plain buffer: a thread-local object with
// a destructor would tie the thread's exit to this module, which hosts unload. A longer detail
// is cut at the end of the buffer.
struct ErrorDetail {
    HRESULT hr;
    unsigned length;
    WCHAR text[1024];
};

thread_local ErrorDetail t_detail;

void StoreDetail(HRESULT hr, const WCHAR *text, size_t length) noexcept
{
    const bool had = t_detail.length != 0;
    if (length >= std::size(t_detail.text)) length = std::size(t_detail.text) - 1;
    std::copy(text, text + length, t_detail.text);
    t_detail.text[length] = 0;
    t_detail.length = static_cast<unsigned>(length);
    t_detail.hr = hr;
    if (!had && length != 0) detail::g_threadsWithErrorDetail.fetch_add(1, std::memory_order_relaxed);
    if (had && length == 0) detail::g_threadsWithErrorDetail.fetch_sub(1, std::memory_order_relaxed);
}

WString MethodPrefix(const char *method)
{
    WString text;
    for (const char *p = method; p && *p; ++p) text.push_back(static_cast<WCHAR>(*p));
    text += OLESTR(": ");
    return text;
}

} // namespace

WString ErrorDescription(const char *method, HRESULT hr) { return MethodPrefix(method) + HresultMessage(hr); }

void SetErrorDetail(HRESULT hr, WString detail) noexcept { StoreDetail(hr, detail.data(), detail.size()); }

void ClearErrorDetail() noexcept
{
    if (t_detail.length != 0) StoreDetail(S_OK, OLESTR(""), 0);
}

WString ErrorDetailOf(HRESULT hr)
{
    return FAILED(hr) && t_detail.hr == hr ? WString(t_detail.text, t_detail.length) : WString();
}

void SetErrorObject(const ErrorOrigin &origin, HRESULT hr) noexcept
{
    try {
        const bool detailed = FAILED(hr) && t_detail.hr == hr && t_detail.length != 0;
        const WString description = detailed ? MethodPrefix(origin.method) + WString(t_detail.text, t_detail.length)
                                             : ErrorDescription(origin.method, hr);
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
