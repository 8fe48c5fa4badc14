// The changes of a bulk installation, collected and written together. While an installation
// runs, a commit or a removal of a plugin description does not rewrite the catalogue itself:
// it becomes an operation (replace plugin P's key in category C with this one, or remove P
// from C) that is kept in memory and applied at once to what this process reads. The
// operations reach the file whenever the installation finds that 250 ms have passed since the
// last write, and before the installation returns: under the writer lock, applied to the file
// as it is at that moment, so that what other processes wrote in between is kept.
//
// Installations that overlap in one process share the collection; it ends with the last one.
// Outside an installation nothing is collected and every change is written before it returns.
#pragma once

#include "kit/platform.h"
#include "store/xml_registry.h"

#include <chrono>

// The longest time collected changes wait for a write while modules keep returning.
constexpr std::chrono::milliseconds CollectedChangesWriteInterval{250};

// Whether commits and removals are collected now (an installation runs in this process).
bool ChangesAreCollected() noexcept;

// The key {category}/{plugin} (names as in the catalogue) as this process sees it now: a
// writable handle, in a small document of its own that holds only that key (empty when the
// catalogue has none), for CollectReplacement to take. The file is not read again for it: the
// reader that loaded the description has just read it, and the collected change replaces the
// whole key in the file as it is when the change is written.
CXmlRegistry OpenCollectedKey(const WCHAR *category, const WCHAR *plugin);

// Collects "replace {category}/{plugin} with the key of handle". When the collection has
// ended in the meantime, the change is written now, and the result is that write's.
HRESULT CollectReplacement(const WCHAR *category, const WCHAR *plugin, const CXmlRegistry &key);

// Collects "remove {category}/{plugin}" (the category key is made when it is missing, as a
// direct removal does). S_OK when this process sees the plugin key, S_FALSE when it does not.
HRESULT CollectRemoval(const WCHAR *category, const WCHAR *plugin);

// Applies the collected changes, in the order they were made, to a document read from the
// catalogue at path whose root element is root. The store calls it whenever it takes a document from the
// file into its cache, so that readers keep seeing the collected changes. Applying a change
// twice gives what applying it once gives.
void ApplyCollectedChanges(const kit::WString &path, TiXmlElement *root);
// Whether ApplyCollectedChanges would change anything for path now.
bool HasCollectedChanges(const kit::WString &path) noexcept;

// An installation's share of the collection: begun by the constructor; Finish writes what is
// collected (its result is the installation's), and the last one to finish ends the
// collection. An unfinished scope finishes when it is destroyed.
class [[nodiscard]] CChangeCollectionScope {
public:
    CChangeCollectionScope() noexcept;
    CChangeCollectionScope(const CChangeCollectionScope &) = delete;
    CChangeCollectionScope &operator=(const CChangeCollectionScope &) = delete;
    ~CChangeCollectionScope();

    // Writes the collected changes when the interval has passed since the last write. A
    // failure keeps them for the next attempt.
    void WriteIfDue() noexcept;
    HRESULT Finish() noexcept;

private:
    bool m_finished = false;
};
