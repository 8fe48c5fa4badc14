// The tool's commands: each a table of its command line and the function that runs it. A run
// function returns the exit status or raises CommandError.
#pragma once

#include "tools/zrpb/command_error.h"
#include "tools/zrpb/command_line.h"

#include <vector>

namespace zrpb {

struct Command {
    CommandSpec definition;
    int (*run)(const ParsedCommand &arguments);
    bool hidden = false; // internal sub-commands are left out of the help
};

const Command &ListCommand();
const Command &ShowCommand();
const Command &RegisterCommand();
const Command &RemoveCommand();
const Command &InstallCommand();
const Command &UninstallCommand();
const Command &CheckCommand();
const Command &ExportCommand();
const Command &ModulesCommand();
const Command &PruneCommand();
const Command &ImportCommand();
const Command &ServerCommand();
const Command &TypelibCommand();
const Command &FindCommand();
const Command &WatchCommand();
const Command &ValidateCommand();
// What "install" runs in its worker process.
const Command &InstallWorkerCommand();
// What "uninstall" runs in its worker process.
const Command &UninstallWorkerCommand();
// What "validate" runs in its worker process.
const Command &ValidateWorkerCommand();
const Command &LoadModulesCommand();

// The whole tool: args are the program's arguments after its name, as UTF-8.
int RunTool(const std::vector<std::string> &args);

} // namespace zrpb
