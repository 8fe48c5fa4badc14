// Where a module lies, judged before it is loaded: a tool that runs with an administrator's
// rights must not load what someone else could have put there. Only the administrators
// (LocalSystem, Administrators, TrustedInstaller; root on posix) and the calling user may be
// able to change
//   - the module's file: write or append to it, delete it, change its rights or owner;
//   - an installed folder (and each folder --recurse enters): add, delete or rename entries
//     in it, change its rights or owner;
//   - each folder above, up to the root of the volume: delete or rename the entry that leads
//     down, change its rights or owner. Creating entries there is harmless.
// On Windows the rights are read from each object's security descriptor, found through the
// final path of an opened handle, so links and junctions are judged where they lead
// (location_check_win32.cpp, the rule itself in security_descriptor_rule_win32.h). On posix
// they are the owner and the mode bits, links followed and the folders of each link checked
// as well as its target's (location_check_posix.cpp).
#pragma once

#include "kit/platform.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zrpb {

enum class LocationRole {
    ModuleFile,
    InstalledFolder,
    FolderAbove,
};

struct UntrustedLocation {
    std::string path; // the object others can change, UTF-8
    std::string who;  // who can change it: an account, a group, "every user"
};

// "untrusted location: PATH can be changed by WHO": the text of the summary and the record.
std::string UntrustedReason(const UntrustedLocation &location);

class ObjectLocationCheck;

// Checks locations, remembering what it learnt of each folder, so that the modules of one
// folder cost one look at the folders above them.
class LocationCheck {
public:
    LocationCheck();
    ~LocationCheck();
    LocationCheck(const LocationCheck &) = delete;
    LocationCheck &operator=(const LocationCheck &) = delete;

    // The object at path in its role and every folder above it: the first one that others can
    // change, or nothing when only the administrators and the caller can change any of them.
    std::optional<UntrustedLocation> Check(const kit::WString &path, LocationRole role);

    // A module found by an installation of installedFolder: its file, the folders from its
    // own up to installedFolder as installed folders, and those above as folders above. An
    // empty installedFolder means a module given by itself: its own folder is the one installed.
    std::optional<UntrustedLocation> CheckModule(const kit::WString &module, const kit::WString &installedFolder);

private:
    std::unique_ptr<ObjectLocationCheck> m_platform;
    std::map<std::pair<kit::WString, LocationRole>, std::optional<UntrustedLocation>> m_checked;
};

// The module paths split by the check, in their order; with allowUntrusted they all load, and
// those that would have been refused are in untrusted as well.
// An empty installedFolder: modules given one by one, each judged in its own folder.
struct CheckedModules {
    std::vector<kit::WString> trusted;
    std::vector<std::pair<kit::WString, UntrustedLocation>> untrusted;
};
CheckedModules CheckModuleLocations(const std::vector<kit::WString> &modules, const kit::WString &installedFolder,
                                    bool allowUntrusted);

} // namespace zrpb
