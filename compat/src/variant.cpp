// VARIANT initialisation and clearing for the types this platform's callers put in them.
#include <windows.h>

STDAPI_(void) VariantInit(VARIANTARG *pvarg)
{
    if (!pvarg) return;
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
}

STDAPI VariantClear(VARIANTARG *pvarg)
{
    if (!pvarg) return E_INVALIDARG;
    if (pvarg->vt & VT_BYREF) {
        // A reference owns nothing.
    } else {
        switch (pvarg->vt) {
        case VT_BSTR:
            SysFreeString(pvarg->bstrVal);
            break;
        case VT_UNKNOWN:
            if (pvarg->punkVal) pvarg->punkVal->Release();
            break;
        case VT_DISPATCH:
            if (pvarg->pdispVal) pvarg->pdispVal->Release();
            break;
        case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
        case VT_DATE: case VT_ERROR: case VT_BOOL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4:
        case VT_I8: case VT_UI8: case VT_INT: case VT_UINT: case VT_HRESULT:
            break;
        default:
            return DISP_E_BADVARTYPE;
        }
    }
    pvarg->vt = VT_EMPTY;
    return S_OK;
}
