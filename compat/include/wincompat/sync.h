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

// Events, and waiting for them. A named event is one object for every process that opens the
// name, as on Windows within a session: a word in a small shared-memory object, which goes
// when its last handle is closed (or stays behind, unused, after a process that held it was
// killed). Names are compared as Windows compares them, exactly, but reach the system as a
// 64-bit hash, so two names could meet in one event: a caller must take a wake-up as a hint
// and look again, as every Windows waiter should. Only the creating user may open one (the
// default security of Windows). WaitForSingleObject waits for events only.
#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_TIMEOUT 258L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
#define SYNCHRONIZE 0x00100000L
#define EVENT_MODIFY_STATE 0x0002
#define EVENT_ALL_ACCESS 0x1F0003

struct _SECURITY_ATTRIBUTES;
STDAPI_(HANDLE) CreateEventW(struct _SECURITY_ATTRIBUTES *lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                             LPCWSTR lpName);
STDAPI_(HANDLE) OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
STDAPI_(BOOL) SetEvent(HANDLE hEvent);
STDAPI_(BOOL) ResetEvent(HANDLE hEvent);
STDAPI_(DWORD) WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
