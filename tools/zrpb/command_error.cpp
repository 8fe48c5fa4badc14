#include "tools/zrpb/command_error.h"

#include "tools/zrpb/hresult_text.h"

#include <cstring>

namespace zrpb {

namespace {

// Installed per machine, the catalogue lies beside the server in Program Files and the
// registration is machine-wide: both are written only by an administrator. An access denied
// from one of these operations is nearly always that, and the bare system text does not say so.
struct AdministratorHint {
    const char *operation; // a prefix of the operation's name
    const char *hint;
};
const char CatalogueHint[] = "writing the catalogue of a per-machine installation (in Program Files) needs an "
                             "administrator: run zrpb from an elevated command prompt";
const char RegistrationHint[] = "registering machine-wide needs an administrator: run zrpb from an elevated "
                                "command prompt";
const AdministratorHint AdministratorHints[] = {
    {"IZRPBRegistration::CreatePluginRegistration", CatalogueHint},
    {"IZRPBPluginRegistration::Commit", CatalogueHint},
    {"IZRPBRegistration::RemovePluginRegistration", CatalogueHint},
    {"IZRPBInstallationHelperEx::InstallPluginsEx", CatalogueHint},
    {"DllRegisterServer", RegistrationHint},
    {"DllUnregisterServer", RegistrationHint},
    {"LoadTypeLibEx", RegistrationHint},
    {"UnRegisterTypeLib", RegistrationHint},
};

const char *AccessHint(const char *operation, HRESULT hr)
{
    // E_ACCESSDENIED is HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED).
    if (hr != E_ACCESSDENIED) return nullptr;
    for (const AdministratorHint &entry : AdministratorHints)
        if (std::strncmp(operation, entry.operation, std::strlen(entry.operation)) == 0) return entry.hint;
    return nullptr;
}

} // namespace

void ThrowUsage(std::string message) { throw CommandError(ExitUsage, std::move(message)); }

void ThrowRefused(std::string message) { throw CommandError(ExitRefused, std::move(message)); }

void ThrowCallFailure(const char *operation, HRESULT hr, const char *hint)
{
    std::string message = std::string(operation) + " failed: " + HresultText(hr);
    if (!hint) hint = AccessHint(operation, hr);
    if (hint) message += std::string("\n") + hint;
    throw CommandError(ExitRefused, std::move(message));
}

} // namespace zrpb
