// The proxy/stub part of a module (the server's and the collections'): the class objects,
// registration and unload test of the generated marshalling code. On win32 they come from
// widl's -Oif output (dlldata.c built with the prefix Prx, cmake/idl.cmake); posix has no
// marshalling and answers as an empty part (proxy_stub_posix.cpp).
#pragma once

#include "kit/platform.h"

EXTERN_C HRESULT STDAPICALLTYPE PrxDllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv);
EXTERN_C HRESULT STDAPICALLTYPE PrxDllCanUnloadNow();
EXTERN_C HRESULT STDAPICALLTYPE PrxDllRegisterServer();
EXTERN_C HRESULT STDAPICALLTYPE PrxDllUnregisterServer();
EXTERN_C BOOL WINAPI PrxDllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
