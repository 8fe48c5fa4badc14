#include "errors/com_exception.h"
#include "kit/com_boundary.h"

#include "error_texts/error_message.h"
#include "kit/bstr.h"
#include "kit/com_ptr.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

struct RaisedCase {
    const char *what;
    void (*raise)();
    HRESULT expected;
};

const RaisedCase kRaised[] = {
    {"CComException", [] { throw CComException(E_NOINTERFACE); }, E_NOINTERFACE},
    {"ThrowIfFailed", [] { ThrowIfFailed(CLASS_E_CLASSNOTAVAILABLE); }, CLASS_E_CLASSNOTAVAILABLE},
    {"CAtlException", [] { AtlThrow(E_OUTOFMEMORY); }, E_OUTOFMEMORY},
    {"CAtlException of a system error", [] { AtlThrow(HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)); },
     HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)},
    {"std::bad_alloc", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY},
    {"std::length_error", [] { throw std::length_error("too long"); }, E_UNEXPECTED},
    {"an int", [] { throw 7; }, E_UNEXPECTED},
    // An exception never reports success, whatever code it was built with.
    {"CComException with S_FALSE", [] { throw CComException(S_FALSE); }, E_UNEXPECTED},
    {"CAtlException with S_OK", [] { throw CAtlException(S_OK); }, E_UNEXPECTED},
};

TEST(ComBoundary, TurnsEveryExceptionIntoItsFailure)
{
    for (const RaisedCase &c : kRaised) {
        HRESULT hr = kit::ComBoundary([&]() -> HRESULT {
            c.raise();
            return S_OK;
        });
        EXPECT_EQ(hr, c.expected) << c.what;
    }
}

TEST(ComBoundary, PassesTheBodysResultThrough)
{
    for (HRESULT result : {S_OK, S_FALSE, E_INVALIDARG}) EXPECT_EQ(kit::ComBoundary([=] { return result; }), result);
}

TEST(ComBoundary, ScopeBoundHoldersAreReleasedOnTheFailurePath)
{
    bool released = false;
    struct Holder {
        bool &flag;
        ~Holder() { flag = true; }
    };
    HRESULT hr = kit::ComBoundary([&]() -> HRESULT {
        Holder holder{released};
        ThrowIfFailed(E_ACCESSDENIED);
        return S_OK;
    });
    EXPECT_EQ(hr, E_ACCESSDENIED);
    EXPECT_TRUE(released);
}

HRESULT StepsUntilFailure(HRESULT first, HRESULT second, int &stepsRun)
{
    stepsRun = 0;
    ZRPB_RETURN_IF_FAILED((++stepsRun, first));
    ZRPB_RETURN_IF_FAILED((++stepsRun, second));
    return S_OK;
}

TEST(ReturnIfFailed, StopsAtTheFirstFailureAndLetsSuccessCodesPass)
{
    int steps = 0;
    EXPECT_EQ(StepsUntilFailure(S_FALSE, S_OK, steps), S_OK);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(StepsUntilFailure(E_HANDLE, S_OK, steps), E_HANDLE);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(StepsUntilFailure(S_OK, E_UNEXPECTED, steps), E_UNEXPECTED);
    EXPECT_EQ(steps, 2);
}

// The thread's error object, taken (GetErrorInfo clears it); null when there is none.
kit::ComPtr<IErrorInfo> TakeErrorObject()
{
    kit::ComPtr<IErrorInfo> info;
    const HRESULT hr = GetErrorInfo(0, &info);
    EXPECT_EQ(hr == S_OK, static_cast<bool>(info));
    return info;
}

kit::WString TextOf(HRESULT (STDMETHODCALLTYPE IErrorInfo::*getter)(BSTR *), IErrorInfo *info)
{
    kit::BString text;
    EXPECT_EQ((info->*getter)(&text), S_OK);
    return text.IsNull() ? kit::WString() : kit::WString(text.Text());
}

const kit::ErrorOrigin kCommit{OLESTR("ZRPluginBase"), IID_IDispatch, "Commit"};

TEST(ComBoundaryWithOrigin, AFailureLeavesAnErrorObjectNamingTheMethodAndTheUnchangedCode)
{
    struct Case {
        const char *what;
        HRESULT (*body)();
        HRESULT expected;
    };
    const Case cases[] = {
        {"returned", [] { return HRESULT_FROM_WIN32(ERROR_DISK_FULL); }, HRESULT_FROM_WIN32(ERROR_DISK_FULL)},
        {"raised", []() -> HRESULT { ThrowIfFailed(CO_E_CLASSSTRING); return S_OK; }, CO_E_CLASSSTRING},
        {"out of memory", []() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY},
    };
    for (const Case &c : cases) {
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(kit::ComBoundary(kCommit, c.body), c.expected) << c.what;
        kit::ComPtr<IErrorInfo> info = TakeErrorObject();
        ASSERT_TRUE(info) << c.what;
        EXPECT_EQ(TextOf(&IErrorInfo::GetSource, info.Get()), kit::WString(OLESTR("ZRPluginBase"))) << c.what;
        EXPECT_EQ(TextOf(&IErrorInfo::GetDescription, info.Get()),
                  kit::WString(OLESTR("Commit: ")) + HresultMessage(c.expected)) << c.what;
        GUID guid{};
        EXPECT_EQ(info->GetGUID(&guid), S_OK);
        EXPECT_TRUE(IsEqualGUID(guid, IID_IDispatch)) << c.what;
    }
}

// "Commit: There is not enough space on the disk." on Windows and the posix build; Wine words
// the disk-full text its own way ("Disk full."). Either way it is one line.
TEST(ComBoundaryWithOrigin, TheDescriptionIsTheSystemsTextAfterTheMethodName)
{
    const HRESULT diskFull = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    SetErrorInfo(0, nullptr);
    kit::ComBoundary(kCommit, [=] { return diskFull; });
    kit::ComPtr<IErrorInfo> info = TakeErrorObject();
    ASSERT_TRUE(info);
    const kit::WString description = TextOf(&IErrorInfo::GetDescription, info.Get());
    const kit::WString systemText = ReportMessageText(diskFull);
    ASSERT_FALSE(systemText.empty());
    EXPECT_EQ(description, kit::WString(OLESTR("Commit: ")) + systemText);
    EXPECT_EQ(description.find_first_of(OLESTR("\r\n")), kit::WString::npos);
}

TEST(ComBoundaryWithOrigin, SuccessLeavesNoErrorObject)
{
    SetErrorInfo(0, nullptr);
    for (HRESULT result : {S_OK, S_FALSE}) EXPECT_EQ(kit::ComBoundary(kCommit, [=] { return result; }), result);
    EXPECT_FALSE(TakeErrorObject());
}

TEST(ErrorDescription, UsesTheModulesOwnTextBeforeTheSystemsAndNeverComesOutEmpty)
{
    EXPECT_EQ(kit::ErrorDescription("Item", static_cast<HRESULT>(0x80040006)),
              kit::WString(OLESTR("Item: ZR: The value is out of range.")));
    EXPECT_EQ(kit::ErrorDescription("Item", static_cast<HRESULT>(0xA0EEEEEE)),
              kit::WString(OLESTR("Item: Unknown error 0xA0EEEEEE")));
}

} // namespace
