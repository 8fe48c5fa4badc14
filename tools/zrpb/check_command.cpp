// zrpb check [FILE]: validates a catalogue file and reports each finding with its line and
// column. It reads the file itself and changes nothing.
#include "tools/zrpb/catalogue_check.h"
#include "tools/zrpb/commands.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/tool_paths.h"

#include "kit/text_conversion.h"

#include <cstring>

namespace zrpb {

namespace {

int Run(const ParsedCommand &arguments)
{
    const bool named = !arguments.Positional().empty();
    const kit::WString path = named ? AbsolutePath(arguments.Positional()[0]) : ServerCatalogue();
    const std::string shown = kit::ToUtf8(path);
    const CheckResult result = CheckCatalogueFile(path);
    // A file that is there but cannot be read is an error, as it is for the module.
    if (result.readError) ThrowRefused("cannot read " + shown + ": " + std::strerror(result.readError));
    if (!result.exists) {
        // The module reads a missing file as an empty catalogue; a file asked for by name
        // that is not there is more likely a wrong name.
        if (named) ThrowRefused("cannot open " + shown);
        WriteOut(shown + ": no catalogue file yet (an empty catalogue)\n");
        return ExitSuccess;
    }
    std::string report;
    for (const Finding &finding : result.findings) {
        report += shown;
        if (finding.row > 0) report += ":" + std::to_string(finding.row) + ":" + std::to_string(finding.column);
        report += ": " + finding.message + "\n";
    }
    const size_t count = result.findings.size();
    report += shown + ": " + (count == 0 ? std::string("no findings") :
                                           std::to_string(count) + (count == 1 ? " finding" : " findings")) + "\n";
    WriteOut(report);
    return count == 0 ? ExitSuccess : ExitRefused;
}

} // namespace

const Command &CheckCommand()
{
    static const Command command{
        {"check",
         "[FILE]",
         "Validates a catalogue file without changing it.",
         {},
         0,
         1,
         "Reports, each with its line and column: XML that is not well-formed, category and\n"
         "plugin keys that are not GUID text in the registry form, duplicate keys and values,\n"
         "elements and values outside the layout of a plugin description, and SortOrder\n"
         "values that are not numbers. Without FILE: the catalogue of the registered server\n"
         "(ZRPluginBase.cfg beside its module), else the one beside the ZRPluginBase module in\n"
         "the tool's folder. Exit status 1 when there are findings."},
        Run};
    return command;
}

} // namespace zrpb
