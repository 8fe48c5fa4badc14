// What stat tells of a file, in Windows terms: its times as FILETIME (100-nanosecond intervals
// since 1601-01-01, UTC) and its attributes.
#pragma once

#include <windows.h>

#include <ctime>
#include <sys/stat.h>

namespace wincompat {

// Seconds from 1601-01-01 to the Unix epoch.
constexpr ULONGLONG kEpochDifferenceSeconds = 11644473600ULL;

inline FILETIME FileTimeFrom(const timespec &t)
{
    ULONGLONG ticks = (static_cast<ULONGLONG>(t.tv_sec) + kEpochDifferenceSeconds) * 10000000ULL +
                      static_cast<ULONGLONG>(t.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Windows marks every file a program writes for archiving, and reports FILE_ATTRIBUTE_NORMAL
// only for a file whose attributes someone cleared; written files are all that compat knows,
// so each one is FILE_ATTRIBUTE_ARCHIVE. A file without write permission is read-only.
inline DWORD FileAttributesFrom(const struct stat &info)
{
    DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (!(info.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

} // namespace wincompat
