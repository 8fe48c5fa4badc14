// zrpb server register|unregister [MODULE]: a module's self-registration, what regsvr32 does
// on Windows, available on both builds.
#include "tools/zrpb/commands.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/module_entries.h"
#include "tools/zrpb/tool_paths.h"

#include "kit/text_conversion.h"

#include <algorithm>

namespace zrpb {

namespace {

struct Action {
    const char *name;
    const char *entry;
    const char *done;
};
const Action Actions[] = {
    {"register", "DllRegisterServer", "registered"},
    {"unregister", "DllUnregisterServer", "unregistered"},
};

// The catalogue's server and the collections it hands its tables out in.
const char *const DefaultModules[] = {"ZRPluginBase", "ZRCollections"};

void RunEntry(const kit::WString &path, const Action &action)
{
    const std::string shown = kit::ToUtf8(path);
    const kit::ModuleHandle module(LoadLibraryW(path.c_str()));
    if (!module) ThrowRefused("cannot load " + shown + " (LoadLibraryW failed)");
    const auto entry = kit::ModuleExport<DllServerEntry>(module.Get(), action.entry);
    if (!entry) ThrowRefused(shown + " exports no " + action.entry);
    ThrowIfFailed(entry(), (std::string(action.entry) + " of " + shown).c_str());
    WriteOut(std::string(action.done) + " " + shown + "\n");
}

int Run(const ParsedCommand &arguments)
{
    const std::vector<std::string> &positional = arguments.Positional();
    const Action *action = nullptr;
    for (const Action &candidate : Actions)
        if (positional[0] == candidate.name) action = &candidate;
    if (!action) ThrowUsage("zrpb server: expected register or unregister, not \"" + positional[0] + "\"");
    std::vector<kit::WString> modules;
    if (positional.size() > 1)
        modules.push_back(AbsolutePath(positional[1]));
    else
        for (const char *name : DefaultModules) modules.push_back(ModuleBesideTool(name));
    // Unregistering undoes registration in the opposite order.
    if (action->name == std::string("unregister")) std::reverse(modules.begin(), modules.end());
    // One module's failure does not keep the next from being done: unregistering especially
    // should clear what it can.
    int status = ExitSuccess;
    for (const kit::WString &module : modules) {
        try {
            RunEntry(module, *action);
        } catch (const CommandError &error) {
            WriteError("zrpb server: " + error.Message() + "\n");
            status = error.Status();
        }
    }
    return status;
}

} // namespace

const Command &ServerCommand()
{
    static const Command command{
        {"server",
         "register|unregister [MODULE]",
         "Registers or unregisters a COM server module (DllRegisterServer).",
         {},
         1,
         2,
         "Without MODULE: ZRPluginBase and then ZRCollections from the tool's own folder. The\n"
         "catalogue the registered server keeps is the .cfg file beside its module."},
        Run};
    return command;
}

} // namespace zrpb
