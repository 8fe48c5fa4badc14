// The process's view of the registry file. Every operation runs under an flock on the
// lock file beside the registry file (shared for reading, exclusive for writing), first
// re-reads the file if another process replaced it, and a changing operation then writes
// the whole tree to a temporary file that is renamed over the old one: readers see either
// the old file or the new one, never a part, and no two writers lose each other's changes.
// A read of a file that one stat shows unchanged since the store read it (registry_file_stamp.h)
// needs neither: since files are only ever replaced whole, it sees what a locked read would.
#pragma once

#include "registry_file_stamp.h"
#include "registry_tree.h"

#include <functional>
#include <mutex>
#include <string>

namespace wincompat::registry {

// $WINCOMPAT_REGISTRY, else $XDG_CONFIG_HOME/wincompat/registry, else ~/.config/wincompat/registry.
std::string RegistryFilePath();

class Store {
public:
    static Store &Instance();

    using ReadOp = std::function<LSTATUS(const Tree &)>;
    // Sets `changed` when it modified the tree; the tree is then saved if the op succeeded.
    using WriteOp = std::function<LSTATUS(Tree &, bool &changed)>;

    LSTATUS Read(const ReadOp &op);
    LSTATUS Write(const WriteOp &op);

private:
    Store() = default;

    // Whether the tree is that of the file at `path` as it is now, by one stat.
    bool Current(const std::string &path) const;
    LSTATUS Refresh(const std::string &path);
    LSTATUS Save(const std::string &path);

    std::mutex m_mutex;
    Tree m_tree;
    std::string m_path;       // the file m_tree was read from
    std::string m_generation; // that file's generation; empty for a file that did not exist
    bool m_valid = false;
    FileStamp m_stamp;        // the file m_tree was read from or written to, kept open
};

} // namespace wincompat::registry
