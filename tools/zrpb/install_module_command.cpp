// zrpb install-module PATH [--trace]: what each child process of "install --isolated" runs.
// It installs one module as the bulk installation would (loaded quietly, DllInstall(TRUE,
// NULL) in the multi-threaded apartment, unloaded again) and reports by its exit status.
#include "tools/zrpb/commands.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/hresult_text.h"
#include "tools/zrpb/isolated_install.h"
#include "tools/zrpb/module_entries.h"
#include "tools/zrpb/process.h"

#include "kit/text_conversion.h"

#include <cstdlib>

namespace zrpb {

namespace {

// The error mode of the module's bulk installation: no message boxes while modules load.
constexpr UINT InstallationErrorMode =
    SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOALIGNMENTFAULTEXCEPT | SEM_NOOPENFILEERRORBOX;

// Set while DllInstall runs: a module that calls exit() then is reported as such, rather
// than passing for one whose installation returned.
bool g_installing = false;

void ReportExitDuringInstall()
{
    if (g_installing) std::_Exit(ChildExitedDuringInstall);
}

class Trace {
public:
    explicit Trace(bool on) : m_on(on) {}
    void Print(const std::string &text) const
    {
        if (m_on) WriteOut(text);
    }

private:
    bool m_on;
};

// DllInstall of a loaded module, in the multi-threaded apartment.
int CallEntry(const kit::ModuleHandle &module, const std::string &path, const Trace &trace)
{
    const auto entry = kit::ModuleExport<DllInstallEntry>(module.Get(), "DllInstall");
    if (!entry) return ChildNoEntryPoint;
    trace.Print(" GPA");
    HRESULT hr;
    {
        const kit::Apartment apartment = kit::EnterApartment(COINIT_MULTITHREADED);
        std::atexit(ReportExitDuringInstall);
        g_installing = true;
        hr = entry(TRUE, nullptr);
        g_installing = false;
        trace.Print(" DLLI");
    }
    if (FAILED(hr)) WriteError("zrpb install: " + path + ": DllInstall returned " + HresultText(hr) + "\n");
    return FAILED(hr) ? ChildEntryFailed : ChildInstalled;
}

// The steps and the trace of the bulk installation for one module.
int Install(const std::string &path, const Trace &trace)
{
    trace.Print("\n" + path);
    SetErrorMode(InstallationErrorMode);
    EndProcessOnFaults();
    int status;
    {
        const kit::ModuleHandle module(LoadLibraryW(kit::FromUtf8(path).c_str()));
        trace.Print(" LL");
        if (!module) return ChildNotLoadable;
        status = CallEntry(module, path, trace);
    }
    trace.Print(" FL");
    return status;
}

int Run(const ParsedCommand &arguments) { return Install(arguments.Positional()[0], Trace(arguments.Flag("trace"))); }

} // namespace

const Command &InstallModuleCommand()
{
    static const Command command{{"install-module",
                                  "PATH",
                                  "Installs one module; the child process of install --isolated.",
                                  {{"trace", OptionKind::Flag, "", "print the trace of the module"}},
                                  1,
                                  1,
                                  {}},
                                 Run,
                                 true};
    return command;
}

} // namespace zrpb
