// CCatalogueStamp: which version of the catalogue file lies at a path, as the file system
// tells it, so that any process compares its own reading with any other's. A version is the
// file's identity (volume and file index: a rename puts a new file in place, with an index of
// its own) together with its last write time and size (a rewrite in place keeps the index and
// changes those). A read changes none of them, and neither does a write that failed, since a
// failed writer never renames its temporary file into place.
#pragma once

#include "kit/platform.h"

class CCatalogueStamp {
public:
    // The file at path now: opened for its attributes only, and shared every way, so that a
    // writer's rename over it is not held up.
    static CCatalogueStamp Of(const kit::WString &path);
    // The file an open handle is on, wherever it lies now (or was, before it was removed).
    static CCatalogueStamp OfHandle(HANDLE file);

    bool operator==(const CCatalogueStamp &other) const noexcept;
    bool operator!=(const CCatalogueStamp &other) const noexcept { return !(*this == other); }
    // Whether both name the same file (or both none): a change between them was made in place.
    bool SameFile(const CCatalogueStamp &other) const noexcept;
    // Whether there was a file whose stamp this is.
    bool Exists() const noexcept { return m_error == ERROR_SUCCESS; }

    // The stamp as text: "none" without a file, "unreadable-" and the error when the file could
    // not be opened, else four groups of hexadecimal digits (volume, index, write time, size).
    kit::WString Text() const;

private:
    DWORD m_error = ERROR_FILE_NOT_FOUND; // ERROR_SUCCESS when the file was there
    DWORD m_volume = 0;
    ULONGLONG m_index = 0;
    ULONGLONG m_writeTime = 0;
    ULONGLONG m_size = 0;
};
