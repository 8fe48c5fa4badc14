#include "errors/com_exception.h"
#include "kit/com_boundary.h"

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

} // namespace
