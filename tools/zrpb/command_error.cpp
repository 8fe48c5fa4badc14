#include "tools/zrpb/command_error.h"

#include "tools/zrpb/hresult_text.h"
#include "tools/zrpb/process.h"

#include "kit/bstr.h"
#include "kit/com_ptr.h"
#include "kit/text_conversion.h"

#include <cstring>

namespace zrpb {

namespace {

// What the failed method left in the thread's error object when it says more than the code's
// own text (which file, which character), without the method's name that starts it; "" when
// it says nothing more. The object is taken, so that no later failure reports it.
std::string ErrorObjectDetail(const char *operation, HRESULT hr)
{
    try {
        kit::ComPtr<IErrorInfo> info;
        if (GetErrorInfo(0, &info) != S_OK || !info) return {};
        kit::BString description;
        if (FAILED(info->GetDescription(&description)) || !description.Get()) return {};
        std::string text = kit::ToUtf8(description.Text());
        const std::string name = operation;
        const size_t separator = name.rfind("::");
        const std::string method = (separator == std::string::npos ? name : name.substr(separator + 2)) + ": ";
        if (text.compare(0, method.size(), method) == 0) text.erase(0, method.size());
        const std::string plain = HresultText(hr);
        return plain.find(text) == std::string::npos ? text : std::string();
    } catch (...) {
        return {}; // the code still says what failed
    }
}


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
    // The collected changes of an installation or an import, written when it ends.
    {"IZRPBModuleInstallation::EndInstallation", CatalogueHint},
    {"DllRegisterServer", RegistrationHint},
    {"DllUnregisterServer", RegistrationHint},
    {"LoadTypeLibEx", RegistrationHint},
    {"UnRegisterTypeLib", RegistrationHint},
};

const char *AccessHint(const char *operation, HRESULT hr)
{
    // E_ACCESSDENIED is HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED).
    if (hr != E_ACCESSDENIED || !AdministratorHintsApply()) return nullptr;
    for (const AdministratorHint &entry : AdministratorHints)
        if (std::strncmp(operation, entry.operation, std::strlen(entry.operation)) == 0) return entry.hint;
    return nullptr;
}

} // namespace

void ThrowUsage(std::string message) { throw CommandError(ExitUsage, std::move(message)); }

void ThrowRefused(std::string message) { throw CommandError(ExitRefused, std::move(message)); }

void ThrowCallFailure(const char *operation, HRESULT hr, const char *hint)
{
    const std::string detail = ErrorObjectDetail(operation, hr);
    std::string message = std::string(operation) + " failed: " + (detail.empty() ? HresultText(hr) : detail + " (" + HresultText(hr) + ")");
    if (!hint) hint = AccessHint(operation, hr);
    if (hint) message += std::string("\n") + hint;
    throw CommandError(ExitRefused, std::move(message));
}

} // namespace zrpb
