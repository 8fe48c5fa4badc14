// GUIDs on the command line and in output. The tool accepts exactly what the module's text
// methods accept (the platform's CLSIDFromString) and prints the registry form that the
// catalogue's keys use: braces and upper-case digits, 38 characters.
#pragma once

#include "kit/platform.h"

#include <string>

namespace zrpb {

// S_OK with the GUID, or the failure of CLSIDFromString.
HRESULT ParseGuid(const std::string &text, GUID &guid);

// The GUID of a command-line argument; bad usage when the text is no GUID. what names the
// argument in the message ("plugin", "category", "interface").
GUID GuidArgument(const std::string &text, const char *what);

// As GuidArgument, refusing the null GUID too: for the catalogue it does not name a plugin
// or a category but the level above (a category is reached as the root's "plugin", the
// root as the null category), where a write would break the file's layout.
GUID AddressArgument(const std::string &text, const char *what);

std::string GuidText(REFGUID guid);

// Whether text is a GUID exactly in the registry form, the only form a key of the catalogue
// is found under.
bool IsRegistryForm(const std::string &text);

} // namespace zrpb
