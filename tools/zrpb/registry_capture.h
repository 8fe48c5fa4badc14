// What a module writes to the registry while it is validated, kept from the machine's registry:
// HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER stand, in the validation worker's
// process, for three keys of their own below HKEY_CURRENT_USER\Software\ZRPluginBase\Validation
// (RegOverridePredefKey). COM activation reads the hives themselves and is not redirected,
// which is fine: the objects under test come from the module's own DllGetClassObject.
#pragma once

#include "kit/handles.h"
#include "kit/platform.h"

#include <map>
#include <optional>
#include <string>

namespace zrpb {

struct ClassEntry {
    bool captured = false;   // written by the module under validation
    kit::WString server;     // InprocServer32's default value
    std::optional<kit::WString> threadingModel;
};

class RegistryCapture {
public:
    // token names the capture's key, which RemoveCapture removes from outside as well.
    explicit RegistryCapture(const std::string &token);
    RegistryCapture(const RegistryCapture &) = delete;
    RegistryCapture &operator=(const RegistryCapture &) = delete;
    ~RegistryCapture();

    // Forgets what was captured, before the next module.
    void Clear();
    // Every value captured, with its key, as text, for comparisons of before and after.
    std::string Snapshot() const;
    // The in-process server entries captured, by their CLSID keys' names.
    std::map<std::string, ClassEntry> CapturedClasses() const;
    // The machine's in-process server entry of a class.
    std::optional<ClassEntry> MachineClass(const std::string &clsid) const;

private:
    kit::RegistryKey m_captured[3];
    kit::RegistryKey m_machineClasses;
    std::string m_token;
};

// Removes what a capture left behind (a worker that died keeps its overrides to itself).
void RemoveCapture(const std::string &token);

} // namespace zrpb
