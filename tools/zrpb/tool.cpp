#include "tools/zrpb/commands.h"

#include "tools/zrpb/console.h"
#include "tools/zrpb/hresult_text.h"

#include "kit/com_boundary.h"
#include "kit/text_conversion.h"

#include <new>

namespace zrpb {

namespace {

std::vector<const Command *> AllCommands()
{
    return {&ListCommand(),    &ShowCommand(),    &RegisterCommand(), &RemoveCommand(), &InstallCommand(), &UninstallCommand(),
            &ModulesCommand(), &CheckCommand(),   &PruneCommand(),    &ExportCommand(), &ImportCommand(),
            &FindCommand(),    &WatchCommand(),   &ServerCommand(),   &TypelibCommand(), &ValidateCommand(),
            &InstallWorkerCommand(), &UninstallWorkerCommand(), &ValidateWorkerCommand(), &LoadModulesCommand()};
}

const Command *FindCommand(const std::string &name)
{
    for (const Command *command : AllCommands())
        if (command->definition.name == name) return command;
    return nullptr;
}

std::string ToolHelp()
{
    std::string text = "usage: zrpb COMMAND [ARGUMENTS] [OPTIONS]\n\n"
                       "Inspects and changes the plugin catalogue of ZRPluginBase.\n\ncommands:\n";
    size_t width = 0;
    for (const Command *command : AllCommands())
        if (!command->hidden) width = std::max(width, command->definition.name.size());
    for (const Command *command : AllCommands()) {
        if (command->hidden) continue;
        text += "  " + std::string(command->definition.name) + std::string(width - command->definition.name.size() + 2, ' ') +
                std::string(command->definition.summary) + "\n";
    }
    text += "\nGUIDs are accepted in the forms CLSIDFromString accepts, such as\n"
            "{64014770-1173-44C7-BBD9-143B3B4EE552}. \"zrpb COMMAND --help\" describes a command;\n"
            "\"zrpb --version\" prints the version.\n"
            "Exit status: 0 done, 1 the catalogue said no or an operation failed, 2 bad usage.\n";
    return text;
}

bool NamesTheTool(const std::string &message) { return message.compare(0, 4, "zrpb") == 0; }

int RunCommand(const Command &command, const std::vector<std::string> &tokens)
{
    try {
        const ParsedCommand arguments = ParseCommand(command.definition, tokens);
        if (arguments.HelpRequested()) {
            WriteOut(CommandHelp(command.definition));
            return ExitSuccess;
        }
        return command.run(arguments);
    } catch (const CommandError &error) {
        // Every report names the command it comes from.
        if (NamesTheTool(error.Message())) throw;
        throw CommandError(error.Status(), "zrpb " + std::string(command.definition.name) + ": " + error.Message());
    }
}

// The argument with the bytes that are not text shown as \xNN, for the message that refuses it.
std::string Shown(const std::string &argument)
{
    std::string shown;
    for (size_t at = 0; at < argument.size();) {
        const size_t bad = kit::FirstInvalidUtf8(argument.data() + at, argument.size() - at);
        shown.append(argument, at, bad);
        at += bad;
        if (at == argument.size()) break;
        static const char digits[] = "0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>(argument[at++]);
        shown += std::string("\\x") + digits[byte >> 4] + digits[byte & 15];
    }
    return shown;
}

// Every argument is refused unless it is UTF-8: a conversion would turn what is not into
// U+FFFD, and a catalogue would keep a text nobody typed.
void RefuseArgumentsThatAreNotText(const std::vector<std::string> &args)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const size_t bad = kit::FirstInvalidUtf8(args[i]);
        if (bad == args[i].size()) continue;
        ThrowUsage("zrpb: argument " + std::to_string(i + 1) + " (\"" + Shown(args[i]) + "\") is not UTF-8 at its byte " +
                   std::to_string(bad + 1));
    }
}

int Dispatch(const std::vector<std::string> &args)
{
    RefuseArgumentsThatAreNotText(args);
    if (args.empty()) {
        WriteError(ToolHelp());
        return ExitUsage;
    }
    const std::string &name = args.front();
    if (name == "--version") {
        WriteOut("zrpb " ZRPB_VERSION "\n");
        return ExitSuccess;
    }
    if (name == "--help" || name == "-h" || name == "help") {
        if (name == "help" && args.size() > 1) {
            if (const Command *command = FindCommand(args[1])) {
                WriteOut(CommandHelp(command->definition));
                return ExitSuccess;
            }
            ThrowUsage("zrpb help: unknown command \"" + args[1] + "\"");
        }
        WriteOut(ToolHelp());
        return ExitSuccess;
    }
    const Command *command = FindCommand(name);
    if (!command) ThrowUsage("zrpb: unknown command \"" + name + "\" (zrpb --help lists the commands)");
    return RunCommand(*command, std::vector<std::string>(args.begin() + 1, args.end()));
}

} // namespace

int RunTool(const std::vector<std::string> &args)
{
    try {
        return Dispatch(args);
    } catch (const CommandError &error) {
        WriteError((NamesTheTool(error.Message()) ? "" : "zrpb: ") + error.Message() + "\n");
        return error.Status();
    } catch (...) {
        // Only the kit's text conversions and allocations raise anything else.
        const HRESULT hr = kit::HresultFromCaughtException();
        WriteError(hr == E_OUTOFMEMORY ? std::string("zrpb: out of memory\n")
                                       : "zrpb: text conversion failed: " + HresultText(hr) + "\n");
        return ExitRefused;
    }
}

} // namespace zrpb
