// What the checks of a validation worker share about the module under validation: the module
// loaded by its full path and its entry points, the plugins its DllInstall registered with
// their class entries, and where the results go.
#pragma once

#include "tools/zrpb/registry_capture.h"
#include "tools/zrpb/validation_report.h"
#include "tools/zrpb/validation_server.h"

#include "kit/handles.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zrpb {

using InstallEntry = HRESULT(STDAPICALLTYPE *)(BOOL install, LPCWSTR commandLine);
using GetClassObjectEntry = HRESULT(STDAPICALLTYPE *)(REFCLSID clsid, REFIID iid, void **out);
using CanUnloadNowEntry = HRESULT(STDAPICALLTYPE *)();

// Every load of a module by the validation goes through here, by the module's full path.
kit::ModuleHandle LoadModuleForValidation(const kit::WString &path, DWORD &error);

struct ValidatedPlugin {
    std::string clsid;
    std::string category;
    CLSID id{};
    std::vector<IID> interfaces; // what its description lists
    std::optional<ClassEntry> entry;
    // The class checks apply: the module serves the class (its entry names this module, or
    // DllGetClassObject answers for it).
    bool served = false;
};

// The checks' results: each check says what it found; Begin tells the parent which check
// calls into the module next, so that a crash is put on it.
class ResultSink {
public:
    using Writer = std::function<void(const ReportLine &)>;
    ResultSink(Writer writer, size_t module) : m_writer(std::move(writer)), m_module(module) {}

    void Begin(const std::string &check) { m_writer({'S', m_module, check, {}}); }
    void Pass(const std::string &check, const std::string &plugin = {}) { Put({check, plugin, ValidationStatus::Passed, {}}); }
    void Fail(const std::string &check, const std::string &plugin, const std::string &reason)
    {
        Put({check, plugin, ValidationStatus::Failed, reason});
    }
    void Note(const std::string &check, const std::string &plugin, const std::string &reason)
    {
        Put({check, plugin, ValidationStatus::Note, reason});
    }
    // Pass or fail by whether reason is empty.
    void Verdict(const std::string &check, const std::string &plugin, const std::string &reason)
    {
        if (reason.empty()) Pass(check, plugin);
        else Fail(check, plugin, reason);
    }
    bool Failed() const noexcept { return m_failed; }

private:
    void Put(const ValidationResult &result)
    {
        if (result.status == ValidationStatus::Failed) m_failed = true;
        m_writer({'R', m_module, {}, result});
    }

    Writer m_writer;
    size_t m_module;
    bool m_failed = false;
};

struct ValidationContext {
    kit::WString path;
    int level = 5;
    unsigned seed = 0;
    ValidationServer *server = nullptr;
    RegistryCapture *registry = nullptr;
    ResultSink *results = nullptr;

    kit::ModuleHandle module;
    InstallEntry install = nullptr;
    GetClassObjectEntry getClassObject = nullptr;
    CanUnloadNowEntry canUnloadNow = nullptr;
    InstallRun installed;             // the first installation
    std::string capturedAfterInstall; // the registry writes it made
    std::map<std::string, ClassEntry> capturedClasses;
    std::vector<ValidatedPlugin> plugins;

    bool HasServedClasses() const;
};

// Level 1, inside an installation of the server's that the worker holds open for all its
// modules: the module loads and installs, and what it wrote to the registry is taken from the
// capture (which the next module finds empty). False when nothing after it can run.
bool RunInstallCheck(ValidationContext &context);
// Once that installation is written: the module's plugins as it collected them, and level 2.
void RunCollectedChecks(ValidationContext &context);
// The checks of levels 3 to 6, each for one served plugin (the unknown class for the module),
// into results: the context's, or level 10's collection of its rounds.
void RunUnknownClassCheck(const ValidationContext &context, ResultSink &results);
void RunClassObjectCheck(const ValidationContext &context, const ValidatedPlugin &plugin, ResultSink &results);
void RunCreateChecks(const ValidationContext &context, const ValidatedPlugin &plugin, ResultSink &results);
void RunInterfaceChecks(const ValidationContext &context, const ValidatedPlugin &plugin, ResultSink &results);
void RunApartmentChecks(const ValidationContext &context, const ValidatedPlugin &plugin, ResultSink &results);
// Levels 8 and 9.
void RunInstallChecks(ValidationContext &context);
// Level 10.
void RunRepeatChecks(ValidationContext &context);

std::string Hex(HRESULT hr);

} // namespace zrpb
