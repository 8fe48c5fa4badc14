// The object root every COM object of the module derives from: the reference count, the
// object's own lock and the construction and destruction hooks that the object wrappers
// (com_object.h) call.
#pragma once

#include "kit/thread_model.h"

// What every object root shares, whatever its thread model. The hooks do nothing here; a
// class hides the ones it needs with its own.
class CComObjectRootBase {
public:
    CComObjectRootBase() noexcept = default;
    CComObjectRootBase(const CComObjectRootBase &) = delete;
    CComObjectRootBase &operator=(const CComObjectRootBase &) = delete;

    // Runs after the initial construct, before the object is handed out; a failure destroys
    // the object and becomes the creation's result.
    HRESULT FinalConstruct() noexcept { return S_OK; }
    // Runs in the wrapper's destructor, while the whole object is still intact.
    void FinalRelease() noexcept {}
    // Construction steps that can fail but belong to the root rather than to the class.
    HRESULT InitialConstruct() noexcept { return S_OK; }
    // The creator's context argument; only class objects use it (for the instance creator).
    void SetVoid(void *) noexcept {}
    // The per-class start and stop hook of the class table, called at module start-up with
    // true and at tear-down with false.
    static void ObjectMain(bool) noexcept {}

protected:
    ~CComObjectRootBase() = default;

    LONG volatile m_dwRef = 0;
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
public:
    ULONG InternalAddRef() noexcept { return ThreadModel::Increment(&m_dwRef); }
    ULONG InternalRelease() noexcept { return ThreadModel::Decrement(&m_dwRef); }

    // The lock's creation can fail (the system's error, as an HRESULT); it is therefore a
    // step of construction that reports, not part of the constructor.
    HRESULT InitialConstruct() noexcept { return m_critsec.Init(); }

    void Lock() noexcept { m_critsec.Lock(); }
    void Unlock() noexcept { m_critsec.Unlock(); }

    // Holds the object's lock for the rest of a method.
    class [[nodiscard]] ObjectLock {
    public:
        explicit ObjectLock(CComObjectRootEx *object) noexcept : m_object(object) { m_object->Lock(); }
        ObjectLock(const ObjectLock &) = delete;
        ObjectLock &operator=(const ObjectLock &) = delete;
        ~ObjectLock() { m_object->Unlock(); }

    private:
        CComObjectRootEx *m_object;
    };

protected:
    ~CComObjectRootEx() = default;

private:
    typename ThreadModel::CriticalSection m_critsec;
};
