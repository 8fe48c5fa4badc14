// Creator functions: how the class table and the class objects make objects. Each has the
// shape of kit::CreatorFunc: (context, requested interface, out pointer).
#pragma once

#include "kit/object_creation.h"

namespace kit {
using CreatorFunc = HRESULT(void *pv, REFIID riid, LPVOID *ppv);
} // namespace kit

// Makes a T (an object wrapper) and queries it for riid; a failed query destroys it.
template <class T>
class CComCreator {
public:
    static HRESULT CreateInstance(void *pv, REFIID riid, LPVOID *ppv) noexcept
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        T *object = nullptr;
        HRESULT hr = kit::CreateObject(pv, &object);
        if (FAILED(hr)) return hr;
        // The query's reference is the object's first; if there is none, nothing else holds it.
        hr = object->QueryInterface(riid, ppv);
        if (FAILED(hr)) delete object;
        return hr;
    }
};

// Always fails with hr: the creator for a way of creating that a class refuses.
template <HRESULT hr>
class CComFailCreator {
public:
    static HRESULT CreateInstance(void *, REFIID, LPVOID *ppv) noexcept
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        return hr;
    }
};

// T1 without an outer object (pv null), T2 with one.
template <class T1, class T2>
class CComCreator2 {
public:
    static HRESULT CreateInstance(void *pv, REFIID riid, LPVOID *ppv) noexcept
    {
        return pv ? T2::CreateInstance(pv, riid, ppv) : T1::CreateInstance(nullptr, riid, ppv);
    }
};
