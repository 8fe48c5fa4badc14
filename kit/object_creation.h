// The one way an object wrapper comes to life: allocate, run the construction steps that can
// fail, and destroy the half-made object when one does.
#pragma once

#include "kit/com_boundary.h"

#include <new>

namespace kit {

// Creates an Object with no reference held yet. context goes to the object's SetVoid (a class
// object receives its instance creator that way).
template <class Object>
HRESULT CreateObject(void *context, Object **created) noexcept
{
    *created = nullptr;
    Object *object = nullptr;
    try {
        object = new (std::nothrow) Object();
    } catch (...) {
        return kit::HresultFromCaughtException();
    }
    if (!object) return E_OUTOFMEMORY;

    object->SetVoid(context);
    // A temporary reference, so that a FinalConstruct handing the object around (AddRef, then
    // Release) cannot destroy it on the way.
    object->InternalAddRef();
    HRESULT hr;
    try {
        hr = object->InitialConstruct();
        if (SUCCEEDED(hr)) hr = object->FinalConstruct();
    } catch (...) {
        hr = kit::HresultFromCaughtException();
    }
    object->InternalRelease();
    if (FAILED(hr)) {
        delete object;
        return hr;
    }
    *created = object;
    return S_OK;
}

} // namespace kit
