// The one place where the validation loads a module: by its full path, its dependencies by the
// safe search, as the installation worker loads it.
#include "tools/zrpb/validation_context.h"

#include "kit/module_loading.h"

namespace zrpb {

kit::ModuleHandle LoadModuleForValidation(const kit::WString &path, DWORD &error)
{
    kit::ModuleHandle module(kit::LoadModuleByFullPath(path.c_str()));
    error = module.IsValid() ? 0 : GetLastError();
    return module;
}

} // namespace zrpb
