// The interface boundary: every interface method of the modules, and every entry point of the
// registrar and the tool, runs its body through kit::ComBoundary, so no exception leaves it
// and each kind becomes its HRESULT. The overload with an ErrorOrigin also leaves an error
// object for the caller when the method fails (kit/error_info.h).
#pragma once

#include "kit/atl_exception.h"
#include "kit/error_info.h"

#include <new>
#include <utility>

namespace kit {

// An exception always reports a failure, even one built from a success code by mistake.
inline HRESULT FailureOrUnexpected(HRESULT hr) noexcept { return FAILED(hr) ? hr : E_UNEXPECTED; }

// Call only inside a catch block: the HRESULT of the exception being handled. The module's
// CComException derives from CAtlException, so both carry their code here.
inline HRESULT HresultFromCaughtException() noexcept
{
    try {
        throw;
    } catch (const CAtlException &e) {
        return FailureOrUnexpected(e.code());
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    } catch (...) {
        // Nothing of the project raises anything else; a failure all the same.
        return E_UNEXPECTED;
    }
}

// body returns an HRESULT; whatever it raises is turned into one.
template <class Body>
HRESULT ComBoundary(Body &&body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return HresultFromCaughtException();
    }
}

// The same, and a failure (returned or raised) leaves an error object naming origin's
// method. The HRESULT is returned unchanged.
template <class Body>
HRESULT ComBoundary(const ErrorOrigin &origin, Body &&body) noexcept
{
    ForgetEarlierErrorDetail();
    const HRESULT hr = ComBoundary(std::forward<Body>(body));
    if (FAILED(hr)) SetErrorObject(origin, hr);
    return hr;
}

} // namespace kit

// The one early return on a failed HRESULT.
#define ZRPB_RETURN_IF_FAILED(expression)            \
    do {                                             \
        const HRESULT zrpbHr_ = (expression);        \
        if (FAILED(zrpbHr_)) return zrpbHr_;         \
    } while (0)
