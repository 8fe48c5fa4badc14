// Text: conversion between UTF-16 and the multi-byte code pages, and upper-casing.
// The ANSI, OEM and thread code pages are UTF-8 on this platform.
#pragma once

#include "oaidl.h"

typedef const CHAR *LPCCH;
typedef const WCHAR *LPCWCH;
typedef BOOL *LPBOOL;

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_COMPOSITECHECK 0x00000200
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

STDAPI_(int) MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                 LPWSTR lpWideCharStr, int cchWideChar);
STDAPI_(int) WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                                 LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar);
STDAPI_(UINT) GetACP();
STDAPI_(UINT) GetOEMCP();

// Unicode simple upper-case mapping per UTF-16 unit; surrogates stay as they are.
STDAPI_(DWORD) CharUpperBuffW(LPWSTR lpsz, DWORD cchLength);
// A pointer whose high bits are zero is one character to convert, as on Windows.
STDAPI_(LPWSTR) CharUpperW(LPWSTR lpsz);
STDAPI_(DWORD) CharLowerBuffW(LPWSTR lpsz, DWORD cchLength);
STDAPI_(LPWSTR) CharLowerW(LPWSTR lpsz);

STDAPI_(int) lstrlenW(LPCWSTR lpString);
STDAPI_(int) lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
STDAPI_(int) lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
STDAPI_(LPWSTR) lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
