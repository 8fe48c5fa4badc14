// The one place where the validation loads a module: by the full path it was given, so that a
// check of where a module lies, or a safer way to load it, applies to every validation at once.
#include "tools/zrpb/validation_context.h"

namespace zrpb {

kit::ModuleHandle LoadModuleForValidation(const kit::WString &path, DWORD &error)
{
    kit::ModuleHandle module(LoadLibraryW(path.c_str()));
    error = module.IsValid() ? 0 : GetLastError();
    return module;
}

} // namespace zrpb
