// The interface boundary: every interface method runs its body through ComBoundary, so no
// exception leaves the module and each kind becomes its HRESULT.
#pragma once

#include "errors/com_exception.h"
#include "kit/atl_exception.h"

#include <new>
#include <utility>

// An exception always reports a failure, even one built from a success code by mistake.
inline HRESULT FailureOrUnexpected(HRESULT hr) noexcept { return FAILED(hr) ? hr : E_UNEXPECTED; }

// Call only inside a catch block: the HRESULT of the exception being handled.
inline HRESULT HresultFromCaughtException() noexcept
{
    try {
        throw;
    } catch (const CComException &e) {
        return FailureOrUnexpected(e.Code());
    } catch (const CAtlException &e) {
        return FailureOrUnexpected(e.code());
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    } catch (...) {
        // Nothing of the module raises anything else; a failure all the same.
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

// The one early return on a failed HRESULT.
#define ZRPB_RETURN_IF_FAILED(expression)            \
    do {                                             \
        const HRESULT zrpbHr_ = (expression);        \
        if (FAILED(zrpbHr_)) return zrpbHr_;         \
    } while (0)
