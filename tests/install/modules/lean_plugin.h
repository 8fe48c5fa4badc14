// The lean plugin module: one source, copied under many names, each copy describing a plugin
// of its own (its CLSID follows from the copy's file name) as the example plugins describe
// theirs: four texts, two visible names, two descriptions, a sort order and two interfaces.
#pragma once

#include "kit/platform.h"

#include <cstdint>
#include <string>

namespace install_test {

inline constexpr GUID CATID_Lean = {0x5E1A7C30, 0x81D4, 0x4B6E, {0xA2, 0x3F, 0x70, 0x19, 0xC4, 0x5D, 0x8E, 0x21}};

// The plugin of the copy named fileName (the name only, as UTF-8): its last eight bytes are a
// hash of the name.
inline GUID LeanPluginId(const std::string &fileName)
{
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (unsigned char c : fileName) hash = (hash ^ c) * 1099511628211ull;
    GUID id = {0x1EA4F00D, 0x6C2B, 0x4D1A, {}};
    for (int i = 0; i < 8; ++i) id.Data4[i] = static_cast<unsigned char>(hash >> (8 * i));
    return id;
}

// Set in the environment of an installation, these make the copy that is the Nth (counted by
// the lines of the record, install_record.h) to install:
inline constexpr char LeanPauseAtVariable[] = "ZRPB_LEAN_PAUSE_AT"; // sleep 300 ms after committing
inline constexpr char LeanWaitAtVariable[] = "ZRPB_LEAN_WAIT_AT";   // wait after committing for...
inline constexpr char LeanWaitForVariable[] = "ZRPB_LEAN_WAIT_FOR"; // ...this file to appear (30 s at most)
inline constexpr char LeanExitAtVariable[] = "ZRPB_LEAN_EXIT_AT";   // end the process after committing
inline constexpr unsigned LeanPauseMilliseconds = 300;
// Milliseconds every copy sleeps in DllInstall after committing, for the measurements of slow modules.
inline constexpr char LeanDelayVariable[] = "ZRPB_LEAN_DELAY_MS";

} // namespace install_test
