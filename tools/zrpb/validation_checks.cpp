#include "tools/zrpb/validation_checks.h"

namespace zrpb {

const std::vector<ValidationCheck> &ValidationChecks()
{
    static const std::vector<ValidationCheck> checks = {
        {1, "load", "the module loads by its full path"},
        {1, "dllinstall", "the module exports DllInstall"},
        {1, "install", "DllInstall(TRUE) succeeds; its plugins are collected as an installation collects them"},
        {2, "class-entry", "a plugin's in-process server entry names an existing file (this module when the module wrote it) with a valid ThreadingModel"},
        {2, "class-export", "a module that writes a class entry naming itself exports DllGetClassObject"},
        {2, "unload-export", "a module that exports DllGetClassObject exports DllCanUnloadNow"},
        {2, "class-registered", "every plugin CLSID that DllGetClassObject serves has a class entry"},
        {3, "class-object", "DllGetClassObject serves each plugin CLSID with IClassFactory"},
        {3, "unknown-class", "DllGetClassObject refuses an unknown CLSID with CLASS_E_CLASSNOTAVAILABLE and a null pointer"},
        {4, "create-null-out", "CreateInstance refuses a null out pointer"},
        {4, "create-outer", "CreateInstance refuses an outer unknown asked for an interface other than IUnknown"},
        {4, "create-aggregation", "CreateInstance without aggregation support answers CLASS_E_NOAGGREGATION"},
        {4, "create-failure", "a failed CreateInstance leaves a null pointer"},
        {5, "listed-interfaces", "the object answers every interface its description lists"},
        {5, "identity", "every interface gives the same IUnknown"},
        {5, "qi-rules", "QueryInterface is reflexive, symmetric and transitive"},
        {5, "unknown-interface", "an unknown IID gets E_NOINTERFACE and a null pointer"},
        {5, "null-out", "QueryInterface refuses a null out pointer with E_POINTER"},
        {5, "unload-while-alive", "DllCanUnloadNow says S_FALSE while an object or a server lock is alive"},
        {5, "unload-after-release", "DllCanUnloadNow says S_OK after the last release"},
        {6, "apartments", "objects are created and called on an MTA and an STA thread, as the ThreadingModel allows"},
        {8, "reinstall", "DllInstall(TRUE) a second time registers nothing new"},
        {9, "uninstall", "DllInstall(FALSE) removes exactly what DllInstall(TRUE) added; the module is installed again afterwards"},
        {10, "repeat", "the checks of levels 3 to 6, 100 times in a shuffled order, without growth of handles or memory"},
    };
    return checks;
}

const ValidationCheck *FindValidationCheck(std::string_view name)
{
    for (const ValidationCheck &check : ValidationChecks())
        if (check.name == name) return &check;
    return nullptr;
}

std::string ValidationChecksHelp()
{
    std::string text;
    for (const ValidationCheck &check : ValidationChecks()) {
        std::string name(check.name);
        name.resize(22, ' ');
        text += (check.level < 10 ? "  " : " ") + std::to_string(check.level) + "  " + name + std::string(check.rule) + "\n";
    }
    return text;
}

} // namespace zrpb
