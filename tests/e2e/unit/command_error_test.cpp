// How the tool reports a failed call: with what the failed method's error object says beyond
// the code (which file, which character), or with the code's own text.
#include "tools/zrpb/command_error.h"
#include "tools/zrpb/hresult_text.h"

#include "kit/com_ptr.h"
#include "kit/text_conversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zrpb {
namespace {

void LeaveErrorObject(const OLECHAR *description)
{
    kit::ComPtr<ICreateErrorInfo> created;
    ASSERT_EQ(CreateErrorInfo(&created), S_OK);
    created->SetDescription(const_cast<LPOLESTR>(description));
    kit::ComPtr<IErrorInfo> info;
    ASSERT_EQ(created->QueryInterface(IID_IErrorInfo, info.AsOut()), S_OK);
    SetErrorInfo(0, info.Get());
}

std::string MessageOf(const char *operation, HRESULT hr)
{
    try {
        ThrowCallFailure(operation, hr);
    } catch (const CommandError &error) {
        return error.Message();
    }
    return "";
}

TEST(CommandError, AFailedCallSaysWhatItsErrorObjectKnowsBeyondTheCode)
{
    const HRESULT denied = E_ACCESSDENIED;
    LeaveErrorObject(OLESTR("Commit: cannot replace /opt/zr/ZRPluginBase.cfg: Access is denied."));
    EXPECT_EQ(MessageOf("IZRPBPluginRegistration::Commit", denied),
              "IZRPBPluginRegistration::Commit failed: cannot replace /opt/zr/ZRPluginBase.cfg: Access is denied. (" +
                  HresultText(denied) + ")");
    EXPECT_EQ(MessageOf("IZRPBPluginRegistration::Commit", denied),
              "IZRPBPluginRegistration::Commit failed: " + HresultText(denied))
        << "the error object was taken by the first report";
}

TEST(CommandError, AnErrorObjectWithOnlyTheCodesTextAddsNothing)
{
    const HRESULT denied = E_ACCESSDENIED;
    SetErrorInfo(0, nullptr);
    const std::string plain = MessageOf("IZRPBPluginRegistration::Commit", denied);
    EXPECT_EQ(plain, "IZRPBPluginRegistration::Commit failed: " + HresultText(denied));
    // The code's own text, as the module writes it for a failure it knows nothing more of.
    const std::string text = HresultText(denied);
    ASSERT_NE(text.find(' '), std::string::npos) << "a system text for " << text;
    const std::string words = text.substr(text.find(' ') + 1);
    LeaveErrorObject(kit::FromUtf8("Commit: " + words).c_str());
    EXPECT_EQ(MessageOf("IZRPBPluginRegistration::Commit", denied), plain);
}

} // namespace
} // namespace zrpb
