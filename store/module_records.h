// The records of the modules that installations ran, kept in a file of their own beside the
// catalogue (the catalogue's path with ".modules" appended), so that the catalogue's own bytes
// stay as they are. This is the file's format, which the zrpb tool reads too; the store writes
// it (module_record_file.h).
//
//   ZRPluginBase module records VERSION
//   module<TAB>PATH<TAB>SIZE<TAB>MODIFIED<TAB>HASH<TAB>WHEN<TAB>OUTCOME<TAB>CODE<TAB>REASON
//   plugin<TAB>PLUGIN<TAB>CATEGORY          (the plugins of the module line above, any number)
//   ...
//   end<TAB>MODULES<TAB>CHECKSUM
//
// VERSION is 2, or 1 for the files of earlier installations, whose module lines end at CODE
// (their records have no reason); both are read, and records read from a file of version 1
// print as version 1 again until one of them gets a reason.
// PATH and REASON are UTF-8 with "\\", tab and line feed written as "\\\\", "\\t" and "\\n". SIZE is in bytes,
// MODIFIED and WHEN are FILETIME values (100 ns since 1601, UTC), HASH and CHECKSUM are 64-bit
// FNV-1a in 16 hexadecimal digits (HASH of the module's bytes, CHECKSUM of every byte before
// the end line), OUTCOME and CODE decimal (ZRPBModuleOutcome and its code). PLUGIN and CATEGORY
// are GUID texts as the catalogue's keys hold them. A file that breaks any of this, whose end
// line is missing or does not match, or that is not byte for byte what the store prints of what
// it holds, is damaged as a whole.
#pragma once

#include "kit/platform.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct ModulePlugin {
    std::string plugin;
    std::string category;
    bool operator==(const ModulePlugin &other) const { return plugin == other.plugin && category == other.category; }
};

struct ModuleRecord {
    std::string path; // UTF-8
    uint64_t size = 0;
    uint64_t modified = 0;
    uint64_t hash = 0;
    uint64_t when = 0;
    LONG outcome = 0;
    LONG code = 0;
    // What the outcome and its code cannot say: for a module not loaded because of where it
    // lies, who can change what. Empty for the others.
    std::string reason;
    std::vector<ModulePlugin> plugins;
};

// The version of the format that new files are written in.
constexpr unsigned ModuleRecordsVersion = 2;

struct ModuleRecords {
    std::vector<ModuleRecord> modules; // in the order they were first recorded
    // The format version of the file they were read from (the lowest they are printed in).
    unsigned version = ModuleRecordsVersion;

    ModuleRecord *Find(std::string_view path) noexcept;
    const ModuleRecord *Find(std::string_view path) const noexcept;
    // Replaces the record of record.path, or appends it.
    void Put(ModuleRecord record);
    bool Remove(std::string_view path);

private:
    // Where each path's record is, for the records of thousands of modules: kept up with what
    // is appended to modules, and checked against it before it is believed.
    mutable std::unordered_map<std::string, size_t> m_index;
    mutable size_t m_indexed = 0;
};

// The records file of the catalogue at cataloguePath.
kit::WString ModuleRecordsPathOf(const kit::WString &cataloguePath);

std::string PrintModuleRecords(const ModuleRecords &records);
// False for damaged bytes; line (1-based) then names the first line found wrong.
bool ParseModuleRecords(std::string_view bytes, ModuleRecords &records, size_t &line);

// A module file's size and modification time, read without opening the file; false when it
// is not there (or not a file).
bool ModuleFileStamp(const kit::WString &path, uint64_t &size, uint64_t &modified) noexcept;
// The hash of a module file's bytes; false when it cannot be read.
bool ModuleFileHash(const kit::WString &path, uint64_t &hash) noexcept;
// The system's time now, as WHEN holds it.
uint64_t ModuleRecordTimeNow() noexcept;

// The 64-bit FNV-1a hash, continued from seed.
uint64_t Fnv1a(std::string_view bytes, uint64_t seed = 0xcbf29ce484222325ull) noexcept;
