// What this process learned of the catalogue file behind the cache's back: the watch
// (catalogue_watch.h) notes that the file at a path was replaced or changed, and the next
// opening of that path takes the note and reads the file instead of serving the cached
// version (the read skips the parse when the bytes are those of the cache).
#pragma once

#include "kit/platform.h"

void NoteCatalogueReplaced(const kit::WString &path);

// Whether a note for path was pending; it is gone afterwards.
bool TakeCatalogueReplacedNote(const kit::WString &path) noexcept;
