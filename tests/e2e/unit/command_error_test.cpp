// How the tool reports a failed call: with what the failed method's error object says beyond
// the code (which file, which character), or with the code's own text; and an access denied
// from a command that writes the catalogue or the machine's registration says that an
// administrator is needed.
#include "tools/zrpb/command_error.h"
#include "tools/zrpb/process.h"
#include "tools/zrpb/hresult_text.h"

#include "kit/com_ptr.h"
#include "kit/text_conversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zrpb {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

void LeaveErrorObject(const OLECHAR *description)
{
    kit::ComPtr<ICreateErrorInfo> created;
    ASSERT_EQ(CreateErrorInfo(&created), S_OK);
    created->SetDescription(const_cast<LPOLESTR>(description));
    kit::ComPtr<IErrorInfo> info;
    ASSERT_EQ(created->QueryInterface(IID_IErrorInfo, info.AsOut()), S_OK);
    SetErrorInfo(0, info.Get());
}

// The first line of the message: what failed and why, before any hint.
std::string FirstLine(const std::string &message) { return message.substr(0, message.find('\n')); }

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

TEST(CommandError, AFailedCallSaysWhatItsErrorObjectKnowsBeyondTheCode)
{
    const HRESULT denied = E_ACCESSDENIED;
    LeaveErrorObject(OLESTR("Commit: cannot replace /opt/zr/ZRPluginBase.cfg: Access is denied."));
    EXPECT_EQ(FirstLine(MessageOf("IZRPBPluginRegistration::Commit", denied)),
              "IZRPBPluginRegistration::Commit failed: cannot replace /opt/zr/ZRPluginBase.cfg: Access is denied. (" +
                  HresultText(denied) + ")");
    EXPECT_EQ(FirstLine(MessageOf("IZRPBPluginRegistration::Commit", denied)),
              "IZRPBPluginRegistration::Commit failed: " + HresultText(denied))
        << "the error object was taken by the first report";
}

TEST(CommandError, AnErrorObjectWithOnlyTheCodesTextAddsNothing)
{
    const HRESULT denied = E_ACCESSDENIED;
    SetErrorInfo(0, nullptr);
    const std::string plain = FirstLine(MessageOf("IZRPBPluginRegistration::Commit", denied));
    EXPECT_EQ(plain, "IZRPBPluginRegistration::Commit failed: " + HresultText(denied));
    // The code's own text, as the module writes it for a failure it knows nothing more of.
    const std::string text = HresultText(denied);
    ASSERT_NE(text.find(' '), std::string::npos) << "a system text for " << text;
    const std::string words = text.substr(text.find(' ') + 1);
    LeaveErrorObject(kit::FromUtf8("Commit: " + words).c_str());
    EXPECT_EQ(FirstLine(MessageOf("IZRPBPluginRegistration::Commit", denied)), plain);
}

// Only on Windows: elsewhere the folder's rights decide, and the hint would mislead.
TEST(CommandError, AnAccessDeniedWriteSaysThatAnAdministratorIsNeededOnWindows)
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
        {"IZRPBModuleInstallation::EndInstallation", E_ACCESSDENIED, "needs an administrator"},
        {"DllRegisterServer of C:\\Program Files\\ZRPluginBase\\ZRPluginBase.dll", E_ACCESSDENIED,
         "registering machine-wide needs an administrator"},
        {"LoadTypeLibEx", E_ACCESSDENIED, "registering machine-wide needs an administrator"},
        // Other failures of a write, and a refused read, are not about who may write.
        {"IZRPBPluginRegistration::Commit", E_FAIL, nullptr},
        {"IZRPBRegistration::EnumeratePlugins", E_ACCESSDENIED, nullptr},
    };
    SetErrorInfo(0, nullptr);
    for (const Case &c : cases) {
        const std::string message = MessageOf(c.operation, c.hr);
        EXPECT_THAT(message, ::testing::StartsWith(std::string(c.operation) + " failed: 0x")) << c.operation;
        if (c.expected && AdministratorHintsApply()) {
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
