// zrpb validate-worker LIST REPORT SERVER TOKEN --level N --seed S: the worker process of
// "zrpb validate". It validates the modules of LIST (one path a line, UTF-8) one after another
// against a copy of the server (SERVER, in a scratch folder with a copy of the catalogue), with
// the registry's predefined keys redirected to a capture named TOKEN, and writes its results to
// REPORT as it goes (validation_report.h). Whatever a module does to the process is the
// parent's to find out.
#include "tools/zrpb/com_session.h"
#include "tools/zrpb/commands.h"
#include "tools/zrpb/file_bytes.h"
#include "tools/zrpb/process.h"
#include "tools/zrpb/validation_checks.h"
#include "tools/zrpb/validation_context.h"

#include "kit/text_conversion.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace zrpb {

namespace {

std::vector<kit::WString> ReadList(const std::string &file)
{
    const std::optional<std::string> bytes = ReadFileBytes(kit::FromUtf8(file));
    if (!bytes) ThrowRefused("cannot read the validation's list " + file);
    std::vector<kit::WString> modules;
    for (size_t start = 0; start < bytes->size();) {
        size_t end = bytes->find('\n', start);
        if (end == std::string::npos) end = bytes->size();
        if (end > start) modules.push_back(kit::FromUtf8(bytes->substr(start, end - start)));
        start = end + 1;
    }
    return modules;
}

void ValidateClasses(ValidationContext &context)
{
    RunCollectedChecks(context);
    if (context.level < 3) return;
    if (context.getClassObject) RunUnknownClassCheck(context, *context.results);
    for (const ValidatedPlugin &plugin : context.plugins) {
        if (!plugin.served) continue;
        RunClassObjectCheck(context, plugin, *context.results);
        if (context.level >= 4) RunCreateChecks(context, plugin, *context.results);
        if (context.level >= 5) RunInterfaceChecks(context, plugin, *context.results);
        if (context.level >= 6) RunApartmentChecks(context, plugin, *context.results);
    }
    if (context.level >= 10 && context.HasServedClasses()) RunRepeatChecks(context);
    RunInstallChecks(context);
}

// A call of the validation's own that failed is the module's result, not the run's end.
template <class Step>
bool Guarded(ValidationContext &context, Step step)
{
    try {
        return step();
    } catch (const CommandError &error) {
        context.results->Fail("worker", {}, error.Message());
        return false;
    }
}

void ValidateAll(const ParsedCommand &arguments)
{
    const std::vector<kit::WString> modules = ReadList(arguments.Positional()[0]);
    ReportWriter report(kit::FromUtf8(arguments.Positional()[1]));
    const int level = std::atoi(arguments.Value("level").value_or("5").c_str());
    const unsigned seed = static_cast<unsigned>(std::strtoul(arguments.Value("seed").value_or("1").c_str(), nullptr, 10));
    EndProcessOnFaults();

    const ComApartment apartment;
    ValidationServer server(kit::FromUtf8(arguments.Positional()[2]));
    RegistryCapture registry(arguments.Positional()[3]);
    // Every module installs into one installation, written once for all of them; the checks
    // that follow read what it collected.
    std::vector<std::unique_ptr<ResultSink>> sinks;
    std::vector<std::unique_ptr<ValidationContext>> contexts;
    std::vector<bool> installed(modules.size(), false);
    server.Begin();
    for (size_t i = 0; i < modules.size(); ++i) {
        report.Write({'M', i, {}, {}});
        sinks.push_back(std::make_unique<ResultSink>([&](const ReportLine &line) { report.Write(line); }, i));
        auto context = std::make_unique<ValidationContext>();
        context->path = modules[i];
        context->level = level;
        context->seed = seed;
        context->server = &server;
        context->registry = &registry;
        context->results = sinks.back().get();
        installed[i] = Guarded(*context, [&]() { return RunInstallCheck(*context); });
        contexts.push_back(std::move(context));
        report.Write({'D', i, {}, {}});
        if (!installed[i]) report.Write({'F', i, {}, {}});
    }
    server.End();
    for (size_t i = 0; i < modules.size(); ++i) {
        if (installed[i]) {
            report.Write({'M', i, {}, {}});
            Guarded(*contexts[i], [&]() {
                ValidateClasses(*contexts[i]);
                return true;
            });
            report.Write({'D', i, {}, {}});
            report.Write({'F', i, {}, {}});
        }
        contexts[i].reset();
    }
}

int Run(const ParsedCommand &arguments)
{
    ValidateAll(arguments);
    // What the modules leaked is a finding of theirs (unload-after-release), reported already;
    // the process ends without the exit handlers, through which a leak checker of the build
    // would count it against the tool.
    std::fflush(nullptr);
    std::_Exit(ExitSuccess);
}

} // namespace

const Command &ValidateWorkerCommand()
{
    static const Command command{{"validate-worker",
                                  "LIST REPORT SERVER TOKEN",
                                  "Validates the modules of a list; the worker process of validate.",
                                  {{"level", OptionKind::Value, "N", "the level"},
                                   {"seed", OptionKind::Value, "S", "the seed of level 10's orders"}},
                                  4,
                                  4,
                                  {}},
                                 Run,
                                 true};
    return command;
}

} // namespace zrpb
