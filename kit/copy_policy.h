// _CopyInterface: the copy policy for items that are interface pointers, as the enumerator
// template uses it. A copy holds its own reference.
#pragma once

#include "kit/platform.h"

template <class T>
class _CopyInterface {
public:
    static void init(T **p) noexcept { *p = nullptr; }
    static HRESULT copy(T **to, T *const *from) noexcept
    {
        *to = *from;
        if (*to) (*to)->AddRef();
        return S_OK;
    }
    static void destroy(T **p) noexcept
    {
        if (T *item = *p) {
            *p = nullptr;
            item->Release();
        }
    }
};
