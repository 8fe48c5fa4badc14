// Critical sections (re-entrant, as on Windows) and interlocked operations.
#pragma once

#include "oaidl.h"

#include <pthread.h>

// The Windows fields are kept for debugging and for code that reads the owner; the lock itself
// is the recursive mutex.
typedef struct _RTL_CRITICAL_SECTION {
    void *DebugInfo;
    LONG LockCount;
    LONG RecursionCount;
    HANDLE OwningThread;
    HANDLE LockSemaphore;
    ULONG_PTR SpinCount;
    pthread_mutex_t Mutex;
} CRITICAL_SECTION, *LPCRITICAL_SECTION, *PCRITICAL_SECTION;

#define CRITICAL_SECTION_NO_DEBUG_INFO 0x01000000

STDAPI_(void) InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
STDAPI_(BOOL) InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
STDAPI_(BOOL) InitializeCriticalSectionEx(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount, DWORD Flags);
STDAPI_(void) EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
STDAPI_(BOOL) TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
STDAPI_(void) LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
STDAPI_(void) DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// Full barriers, as the Windows functions are.
STDAPI_(LONG) InterlockedIncrement(LONG volatile *Addend);
STDAPI_(LONG) InterlockedDecrement(LONG volatile *Addend);
STDAPI_(LONG) InterlockedExchange(LONG volatile *Target, LONG Value);
STDAPI_(LONG) InterlockedExchangeAdd(LONG volatile *Addend, LONG Value);
STDAPI_(LONG) InterlockedCompareExchange(LONG volatile *Destination, LONG Exchange, LONG Comparand);
STDAPI_(PVOID) InterlockedExchangePointer(PVOID volatile *Target, PVOID Value);
STDAPI_(PVOID) InterlockedCompareExchangePointer(PVOID volatile *Destination, PVOID Exchange, PVOID Comparand);
