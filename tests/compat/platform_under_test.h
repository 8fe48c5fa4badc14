// What the compat tests run against: compat itself on posix, the real platform on win32. The
// win32 runs here are under Wine, which differs from Windows in places; a check that Wine is
// seen to fail says so where it is skipped, so that it still runs on posix and on Windows.
#pragma once

#include "kit/platform.h"

#include <gtest/gtest.h>

inline bool UnderWine()
{
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

// Skips the rest of the test under Wine, naming what Wine does differently.
#define SKIP_UNDER_WINE(what)                                                                      \
    do {                                                                                           \
        if (UnderWine()) GTEST_SKIP() << "Wine differs from Windows here: " << what;               \
    } while (0)

// Skips the rest of the test on win32 where it checks a convention of the posix build (paths
// with "/", UTF-8 as the ANSI code page and on streams) or a run-time the win32 build does not
// call (MinGW's C++ mode replaces the system's printf family with C99 forms, where "%s" in a
// wide format is a narrow string).
#ifdef _WIN32
#define SKIP_ON_WIN32(why) GTEST_SKIP() << "posix build only: " << why
#else
#define SKIP_ON_WIN32(why) (void)0
#endif
