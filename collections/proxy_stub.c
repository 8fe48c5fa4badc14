/* The -Oif proxies and stubs of the collection interfaces, compiled as C. MinGW declares the
   IUnknown proxy helpers that the generated tables name only for C++, so they come first. */
#include <objbase.h>

HRESULT STDMETHODCALLTYPE IUnknown_QueryInterface_Proxy(IUnknown *This, REFIID riid, void **ppvObject);
ULONG STDMETHODCALLTYPE IUnknown_AddRef_Proxy(IUnknown *This);
ULONG STDMETHODCALLTYPE IUnknown_Release_Proxy(IUnknown *This);

#include "ZRCollections_p.c"
