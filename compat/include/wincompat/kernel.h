// Kernel: last error, process and thread identity, time, error mode, thread locale and local
// memory here; critical sections, text conversion, modules, files, messages, waits and threads in the headers
// included below.
#pragma once

#include "oaidl.h"
#include "status_codes.h"

// The limits of the Windows integer types. LONG is 32 bits on both builds, but the C library's
// LONG_MAX here is that of the 64-bit long: code that bounds a LONG uses MAXLONG.
#define MINCHAR 0x80
#define MAXCHAR 0x7f
#define MINSHORT 0x8000
#define MAXSHORT 0x7fff
#define MINLONG 0x80000000
#define MAXLONG 0x7fffffff
#define MAXBYTE 0xff
#define MAXWORD 0xffff
#define MAXDWORD 0xffffffff

STDAPI_(DWORD) GetLastError();
STDAPI_(void) SetLastError(DWORD dwErrCode);

STDAPI_(DWORD) GetCurrentProcessId();
STDAPI_(DWORD) GetCurrentThreadId();
STDAPI_(void) Sleep(DWORD dwMilliseconds);
STDAPI_(DWORD) GetTickCount();
STDAPI_(ULONGLONG) GetTickCount64();

// Process error mode: a process-wide value that only records what callers set, since this
// platform shows no message boxes.
#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004
#define SEM_NOOPENFILEERRORBOX 0x8000
STDAPI_(UINT) SetErrorMode(UINT uMode);
STDAPI_(UINT) GetErrorMode();

// Language and locale identifiers.
#define LANG_NEUTRAL 0x00
#define LANG_INVARIANT 0x7f
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SUBLANG_ENGLISH_US 0x01
#define SORT_DEFAULT 0x0
#define MAKELANGID(p, s) ((WORD)((((WORD)(s)) << 10) | (WORD)(p)))
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))
#define SORTIDFROMLCID(lcid) ((WORD)((((DWORD)(lcid)) >> 16) & 0xf))
#define LANG_SYSTEM_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT)
#define LANG_USER_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)
#define LOCALE_SYSTEM_DEFAULT MAKELCID(LANG_SYSTEM_DEFAULT, SORT_DEFAULT)
#define LOCALE_USER_DEFAULT MAKELCID(LANG_USER_DEFAULT, SORT_DEFAULT)
#define LOCALE_NEUTRAL MAKELCID(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), SORT_DEFAULT)
#define LOCALE_INVARIANT MAKELCID(MAKELANGID(LANG_INVARIANT, SUBLANG_NEUTRAL), SORT_DEFAULT)

// The system and user locale are English (United States) on this platform.
STDAPI_(LCID) GetThreadLocale();
STDAPI_(BOOL) SetThreadLocale(LCID Locale);
STDAPI_(LCID) GetSystemDefaultLCID();
STDAPI_(LCID) GetUserDefaultLCID();
STDAPI_(LANGID) GetSystemDefaultLangID();
STDAPI_(LANGID) GetUserDefaultLangID();

// Local memory: fixed blocks only (no movable memory on this platform).
typedef HANDLE HLOCAL;
#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
STDAPI_(HLOCAL) LocalAlloc(UINT uFlags, SIZE_T uBytes);
STDAPI_(HLOCAL) LocalFree(HLOCAL hMem);

#include "sync.h"
#include "text.h"
#include "module.h"
#include "files.h"
#include "message.h"
#include "waits.h"
#include "threads.h"
