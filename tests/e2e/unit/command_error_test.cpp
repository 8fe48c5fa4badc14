// A failed call as the tool reports it: an access denied from a command that writes the
// catalogue or the machine's registration says that an administrator is needed.
#include "tools/zrpb/command_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zrpb {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string MessageOf(const char *operation, HRESULT hr, const char *hint = nullptr)
{
    try {
        ThrowCallFailure(operation, hr, hint);
    } catch (const CommandError &error) {
        EXPECT_EQ(error.Status(), ExitRefused);
        return error.Message();
    }
    ADD_FAILURE() << "ThrowCallFailure returned";
    return {};
}

TEST(CommandError, AnAccessDeniedWriteSaysThatAnAdministratorIsNeeded)
{
    struct Case {
        const char *operation;
        HRESULT hr;
        const char *expected; // nullptr: no hint
    };
    const Case cases[] = {
        {"IZRPBPluginRegistration::Commit", E_ACCESSDENIED, "catalogue of a per-machine installation"},
        {"IZRPBRegistration::CreatePluginRegistration", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), "needs an administrator"},
        {"IZRPBRegistration::RemovePluginRegistration", E_ACCESSDENIED, "needs an administrator"},
        {"IZRPBInstallationHelperEx::InstallPluginsEx", E_ACCESSDENIED, "needs an administrator"},
        {"DllRegisterServer of C:\\Program Files\\ZRPluginBase\\ZRPluginBase.dll", E_ACCESSDENIED,
         "registering machine-wide needs an administrator"},
        {"LoadTypeLibEx", E_ACCESSDENIED, "registering machine-wide needs an administrator"},
        // Other failures of a write, and a refused read, are not about who may write.
        {"IZRPBPluginRegistration::Commit", E_FAIL, nullptr},
        {"IZRPBRegistration::EnumeratePlugins", E_ACCESSDENIED, nullptr},
    };
    for (const Case &c : cases) {
        const std::string message = MessageOf(c.operation, c.hr);
        EXPECT_THAT(message, ::testing::StartsWith(std::string(c.operation) + " failed: 0x")) << c.operation;
        if (c.expected) {
            // On a line of its own, after the HRESULT's text.
            EXPECT_THAT(message, HasSubstr("\n")) << c.operation;
            EXPECT_THAT(message, HasSubstr(c.expected)) << c.operation;
        } else {
            EXPECT_THAT(message, Not(HasSubstr("administrator"))) << c.operation;
        }
    }
}

TEST(CommandError, TheCallersOwnHintIsKeptInsteadOfTheAdministratorHint)
{
    const std::string message = MessageOf("IZRPBPluginRegistration::Commit", E_ACCESSDENIED, "the caller's hint");
    EXPECT_THAT(message, HasSubstr("\nthe caller's hint"));
    EXPECT_THAT(message, Not(HasSubstr("administrator")));
}

} // namespace
} // namespace zrpb
