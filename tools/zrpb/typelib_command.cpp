// zrpb typelib register|unregister [FILE]: type-library registration, which the dual
// interfaces' IDispatch needs on win32 and which self-registration leaves out.
#include "tools/zrpb/commands.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/tool_paths.h"
#include "tools/zrpb/type_library.h"

#include "kit/text_conversion.h"

namespace zrpb {

namespace {

const char *const DefaultLibraries[] = {"ZRPluginBase.tlb", "ZRCollections.tlb"};

int Run(const ParsedCommand &arguments)
{
    const std::vector<std::string> &positional = arguments.Positional();
    const bool registering = positional[0] == "register";
    if (!registering && positional[0] != "unregister")
        ThrowUsage("zrpb typelib: expected register or unregister, not \"" + positional[0] + "\"");
    // Setup scripts run the same commands on both builds; on posix this step has nothing to do.
    if (!PlatformHasTypeLibraries()) {
        WriteError("zrpb typelib: this platform has no type libraries; nothing to " + positional[0] + "\n");
        return ExitSuccess;
    }
    std::vector<kit::WString> libraries;
    if (positional.size() > 1)
        libraries.push_back(AbsolutePath(positional[1]));
    else
        for (const char *name : DefaultLibraries) libraries.push_back(FileBesideTool(name));
    for (const kit::WString &library : libraries) {
        if (registering)
            RegisterTypeLibrary(library);
        else
            UnregisterTypeLibrary(library);
        WriteOut((registering ? "registered " : "unregistered ") + kit::ToUtf8(library) + "\n");
    }
    return ExitSuccess;
}

} // namespace

const Command &TypelibCommand()
{
    static const Command command{
        {"typelib",
         "register|unregister [FILE]",
         "Registers or unregisters a type library (win32; a no-op on posix).",
         {},
         1,
         2,
         "Without FILE: ZRPluginBase.tlb and ZRCollections.tlb from the tool's own folder. The\n"
         "posix platform has no type libraries: there the command says so and succeeds."},
        Run};
    return command;
}

} // namespace zrpb
