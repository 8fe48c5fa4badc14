// Local memory: fixed blocks from the C heap, so that LocalFree pairs with LocalAlloc only.
#include <windows.h>

#include <cstdlib>

STDAPI_(HLOCAL) LocalAlloc(UINT uFlags, SIZE_T uBytes)
{
    if (uBytes == 0) uBytes = 1;
    void *block = (uFlags & LMEM_ZEROINIT) ? std::calloc(1, uBytes) : std::malloc(uBytes);
    if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

// NULL on success, the block on failure, as on Windows.
STDAPI_(HLOCAL) LocalFree(HLOCAL hMem)
{
    std::free(hMem);
    return nullptr;
}
