// The handles of this platform's kernel objects (files, events, searches). A handle is looked up in a
// table before use, so a stale or foreign handle gives ERROR_INVALID_HANDLE instead of a
// wild pointer; a looked-up object stays alive while a call uses it, even if another thread
// closes its handle meanwhile.
#pragma once

#include <windows.h>

#include <memory>

namespace wincompat {

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // CloseHandle closes every kind but a search, which only FindClose closes.
    virtual bool ClosedByCloseHandle() const { return true; }
};

// An object a wait can end on (waits.h): signalled while its descriptor is readable. Acquire
// is called when poll(2) found it readable and says whether the wait may end on it: an
// auto-reset event is taken by one wait alone.
class WaitableObject : public KernelObject {
public:
    virtual int Descriptor() const = 0;
    virtual bool Acquire() { return true; }
};

HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
// Removes the handle when its object is a T; false (the handle stays) otherwise.
bool RemoveHandle(HANDLE handle, bool (*isKind)(const KernelObject &));

template <class T> std::shared_ptr<T> FindHandleOf(HANDLE handle)
{
    return std::dynamic_pointer_cast<T>(FindHandle(handle));
}

// The object of handle when it is a T; null, with ERROR_INVALID_HANDLE as the last error,
// otherwise.
template <class T> std::shared_ptr<T> ObjectOf(HANDLE handle)
{
    auto object = FindHandleOf<T>(handle);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

template <class T> bool IsKind(const KernelObject &object) { return dynamic_cast<const T *>(&object) != nullptr; }

} // namespace wincompat
