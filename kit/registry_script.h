// Registry scripts: the text of a REGISTRY resource, with its %NAME% replacements made,
// parsed into the keys and values it describes. Nothing touches the registry here, so a
// script that does not parse writes nothing.
//
//   script   := { root '{' { key } '}' }
//   root     := HKCR | HKEY_CLASSES_ROOT | HKCU | HKEY_CURRENT_USER | HKLM | ... (any case)
//   key      := [ NoRemove | ForceRemove | Delete ] name [ '=' value ] [ '{' { key | named } '}' ]
//   named    := val name '=' value
//   value    := s 'text' | e 'text' | d number | b 'hex digits'
//
// Tokens are separated by white space; a name is bare or in single quotes, where '' stands
// for one quote. Keywords are matched without regard to case and, to be names, need quotes.
#pragma once

#include "kit/platform.h"

#include <map>
#include <optional>
#include <vector>

namespace kit {

struct ScriptValue {
    DWORD type = REG_SZ;
    std::vector<BYTE> data;
};

struct ScriptNamedValue {
    WString name;
    ScriptValue value;
};

enum class ScriptKeyMode {
    Normal,
    NoRemove,    // never removed by unregistering; its contents still are
    ForceRemove, // registering deletes the whole tree first
    Delete,      // registering deletes the tree; nothing else is done with it
};

struct ScriptKey {
    WString name;
    ScriptKeyMode mode = ScriptKeyMode::Normal;
    std::optional<ScriptValue> defaultValue;
    std::vector<ScriptNamedValue> values;
    std::vector<ScriptKey> subkeys;
};

struct ScriptRoot {
    HKEY key;
    std::vector<ScriptKey> keys;
};

using Script = std::vector<ScriptRoot>;

// Replacement names, folded to upper case, and their texts.
using ScriptReplacements = std::map<WString, WString>;

WString FoldReplacementName(const WString &name);

// False when the text is not a script or names a replacement that is not given.
bool ParseScript(const WString &text, const ScriptReplacements &replacements, Script &script);

} // namespace kit
