// Error objects: what a failing interface method leaves for its caller besides the HRESULT.
// A late-bound caller sees the description through DISP_E_EXCEPTION's EXCEPINFO; an
// early-bound one calls GetErrorInfo. Objects that leave them answer ISupportErrorInfo for the
// interfaces concerned (SupportErrorInfoImpl).
#pragma once

#include "kit/platform.h"

#include <atomic>
#include <initializer_list>

namespace kit {

// Who failed: the component's name (the error object's source), the interface of the method,
// and the method's name, which starts the description.
struct ErrorOrigin {
    const OLECHAR *source;
    const IID &iid;
    const char *method;
};

// "<method>: <message text of hr>", the text from the module's own codes or the system's.
WString ErrorDescription(const char *method, HRESULT hr);

// Sets the calling thread's error object for a failure of origin. Never fails: when the object
// cannot be made, the thread is left without one.
void SetErrorObject(const ErrorOrigin &origin, HRESULT hr) noexcept;

// What the code that met a failure knows of it beyond its HRESULT ("cannot replace <path>:
// Access is denied"), for the error object: a boundary that fails with the same code describes
// the failure as "<method>: <detail>". Kept for the calling thread until the next boundary with
// an origin begins, so that a detail nobody reported is not given to another failure.
void SetErrorDetail(HRESULT hr, WString detail) noexcept;
void ClearErrorDetail() noexcept;

namespace detail {
// How many threads hold a detail: while none does, a boundary's start costs one load of this. (A
// thread that ends holding one leaves it raised; boundaries then look at their own thread's
// detail, which costs a little more and changes nothing.)
extern std::atomic<unsigned> g_threadsWithErrorDetail;
} // namespace detail

// What a boundary with an origin does first.
inline void ForgetEarlierErrorDetail() noexcept
{
    if (detail::g_threadsWithErrorDetail.load(std::memory_order_relaxed) != 0) ClearErrorDetail();
}
// The calling thread's detail for a failure with code hr; empty when there is none. For work
// done on behalf of another thread, which then sets it as its own.
WString ErrorDetailOf(HRESULT hr);

// ISupportErrorInfo::InterfaceSupportsErrorInfo for an object whose methods at these
// interfaces leave error objects.
inline HRESULT SupportsErrorInfo(REFIID iid, std::initializer_list<const IID *> interfaces) noexcept
{
    for (const IID *supported : interfaces)
        if (InlineIsEqualGUID(iid, *supported)) return S_OK;
    return S_FALSE;
}

// ISupportErrorInfo for a class whose methods at the listed interfaces leave error objects.
// The class serves IID_ISupportErrorInfo through it in its interface table.
template <const IID *... Interfaces>
class SupportErrorInfoImpl : public ISupportErrorInfo {
public:
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID iid) override { return SupportsErrorInfo(iid, {Interfaces...}); }

protected:
    ~SupportErrorInfoImpl() = default;
};

} // namespace kit
