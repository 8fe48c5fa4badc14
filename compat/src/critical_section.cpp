// Critical sections on recursive pthread mutexes: the owner may enter again, and must leave
// as often as it entered.
#include <windows.h>

#include "platform_error.h"

namespace {

void NoteEntered(LPCRITICAL_SECTION section)
{
    if (section->RecursionCount++ == 0)
        section->OwningThread = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId()));
}

} // namespace

STDAPI_(BOOL) InitializeCriticalSectionEx(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount, DWORD)
{
    if (!lpCriticalSection) return wincompat::FailWith(ERROR_INVALID_PARAMETER);
    pthread_mutexattr_t attributes;
    int error = pthread_mutexattr_init(&attributes);
    if (error == 0) {
        error = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        if (error == 0) error = pthread_mutex_init(&lpCriticalSection->Mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    if (error != 0) return wincompat::FailWith(error == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_GEN_FAILURE);
    lpCriticalSection->DebugInfo = nullptr;
    lpCriticalSection->LockCount = -1;
    lpCriticalSection->RecursionCount = 0;
    lpCriticalSection->OwningThread = nullptr;
    lpCriticalSection->LockSemaphore = nullptr;
    lpCriticalSection->SpinCount = dwSpinCount;
    return TRUE;
}

STDAPI_(BOOL) InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount)
{
    return InitializeCriticalSectionEx(lpCriticalSection, dwSpinCount, 0);
}

STDAPI_(void) InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    InitializeCriticalSectionEx(lpCriticalSection, 0, 0);
}

STDAPI_(void) EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    pthread_mutex_lock(&lpCriticalSection->Mutex);
    NoteEntered(lpCriticalSection);
}

STDAPI_(BOOL) TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    if (pthread_mutex_trylock(&lpCriticalSection->Mutex) != 0) return FALSE;
    NoteEntered(lpCriticalSection);
    return TRUE;
}

STDAPI_(void) LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    if (--lpCriticalSection->RecursionCount == 0) lpCriticalSection->OwningThread = nullptr;
    pthread_mutex_unlock(&lpCriticalSection->Mutex);
}

STDAPI_(void) DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    pthread_mutex_destroy(&lpCriticalSection->Mutex);
    lpCriticalSection->OwningThread = nullptr;
    lpCriticalSection->RecursionCount = 0;
}
