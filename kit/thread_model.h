// CComMultiThreadModel: what a free-threaded object uses for its reference count and its
// lock. Calls arrive on any thread, so counts change only through interlocked operations.
#pragma once

#include "kit/critical_section.h"

class CComMultiThreadModel {
public:
    using CriticalSection = kit::CriticalSection;

    static ULONG Increment(LONG volatile *count) noexcept
    {
        return static_cast<ULONG>(InterlockedIncrement(count));
    }
    static ULONG Decrement(LONG volatile *count) noexcept
    {
        return static_cast<ULONG>(InterlockedDecrement(count));
    }
};
