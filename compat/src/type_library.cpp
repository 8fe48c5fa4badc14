// This platform has no type libraries: nothing can be loaded, registered or unregistered.
#include <windows.h>

STDAPI LoadRegTypeLib(REFGUID, WORD, WORD, LCID, ITypeLib **pptlib)
{
    if (pptlib) *pptlib = nullptr;
    return TYPE_E_LIBNOTREGISTERED;
}

STDAPI LoadTypeLibEx(LPCOLESTR, REGKIND, ITypeLib **pptlib)
{
    if (pptlib) *pptlib = nullptr;
    return TYPE_E_CANTLOADLIBRARY;
}

STDAPI UnRegisterTypeLib(REFGUID, WORD, WORD, LCID, SYSKIND) { return TYPE_E_LIBNOTREGISTERED; }
