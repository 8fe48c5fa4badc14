// The one way out of every interface method of the collections: the body returns an
// HRESULT, and whatever it raises becomes one, so no exception crosses into a client.
#pragma once

#include "kit/atl_exception.h"

#include <new>
#include <utility>

namespace collections {

template <class Body>
HRESULT MethodBoundary(Body &&body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return AtlHresultFromCaughtException();
    }
}

} // namespace collections

// The one early return on a failed HRESULT.
#define COLLECTIONS_RETURN_IF_FAILED(expression)   \
    do {                                           \
        const HRESULT collectionsHr_ = (expression); \
        if (FAILED(collectionsHr_)) return collectionsHr_; \
    } while (0)
