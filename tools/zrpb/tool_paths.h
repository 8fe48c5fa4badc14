// Where the tool finds things: itself, the modules beside it, the server that COM activates,
// and the catalogue file that server keeps beside its module.
#pragma once

#include "kit/platform.h"

#include <optional>
#include <string>

namespace zrpb {

// The running program's own file.
kit::WString ProgramPath();

// name with the platform's module suffix, in the tool's folder: "ZRPluginBase" gives
// .../bin/ZRPluginBase.dll or .so.
kit::WString ModuleBesideTool(const char *name);
// name (a file name with its extension) in the tool's folder.
kit::WString FileBesideTool(const char *name);

// The full form of a path given on the command line (UTF-8, relative to the working folder).
kit::WString AbsolutePath(const std::string &utf8);

// The InprocServer32 path under which ZRPBRegistration is registered, if it is.
std::optional<kit::WString> RegisteredServerPath();
// The same for any class, by its GUID text.
std::optional<kit::WString> InprocServerOf(const std::string &clsid);

// The catalogue of a module: its path with the extension replaced by ".cfg".
kit::WString CatalogueFileOf(const kit::WString &modulePath);

// The catalogue of the server COM activates, else of the ZRPluginBase module beside the tool.
kit::WString ServerCatalogue();

} // namespace zrpb
