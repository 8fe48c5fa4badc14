// FILETIME: 100-nanosecond intervals since 1601-01-01 (UTC).
#pragma once

#include <windows.h>

#include <ctime>

namespace wincompat {

// Seconds from 1601-01-01 to the Unix epoch.
constexpr ULONGLONG kEpochDifferenceSeconds = 11644473600ULL;

inline FILETIME FileTimeFrom(const timespec &t)
{
    ULONGLONG ticks = (static_cast<ULONGLONG>(t.tv_sec) + kEpochDifferenceSeconds) * 10000000ULL +
                      static_cast<ULONGLONG>(t.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

} // namespace wincompat
