// Error objects: CreateErrorInfo's object and the thread's current error object, as Windows
// keeps them.
#include "kit/platform.h"

#include "platform_under_test.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

std::basic_string<OLECHAR> Taken(HRESULT (STDMETHODCALLTYPE IErrorInfo::*getter)(BSTR *), IErrorInfo *info)
{
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, (info->*getter)(&text));
    std::basic_string<OLECHAR> copy = text ? std::basic_string<OLECHAR>(text, SysStringLen(text)) : std::basic_string<OLECHAR>(OLESTR("(null)"));
    SysFreeString(text);
    return copy;
}

// A new error object with these fields, as IErrorInfo.
IErrorInfo *NewErrorObject(const OLECHAR *source, const OLECHAR *description)
{
    ICreateErrorInfo *created = nullptr;
    EXPECT_EQ(S_OK, CreateErrorInfo(&created));
    if (!created) return nullptr;
    created->SetSource(const_cast<LPOLESTR>(source));
    created->SetDescription(const_cast<LPOLESTR>(description));
    created->SetGUID(IID_IDispatch);
    created->SetHelpContext(7);
    IErrorInfo *info = nullptr;
    EXPECT_EQ(S_OK, created->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info)));
    created->Release();
    return info;
}

TEST(ErrorInfo, TheObjectGivesBackWhatWasSet)
{
    IErrorInfo *info = NewErrorObject(OLESTR("Source"), OLESTR("What failed"));
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(std::basic_string<OLECHAR>(OLESTR("Source")), Taken(&IErrorInfo::GetSource, info));
    EXPECT_EQ(std::basic_string<OLECHAR>(OLESTR("What failed")), Taken(&IErrorInfo::GetDescription, info));
    GUID guid{};
    EXPECT_EQ(S_OK, info->GetGUID(&guid));
    EXPECT_TRUE(IsEqualGUID(guid, IID_IDispatch));
    DWORD context = 0;
    EXPECT_EQ(S_OK, info->GetHelpContext(&context));
    EXPECT_EQ(7u, context);
    info->Release();
}

TEST(ErrorInfo, GetErrorInfoHandsTheThreadsObjectOverAndClearsIt)
{
    SetErrorInfo(0, nullptr);
    IErrorInfo *none = reinterpret_cast<IErrorInfo *>(&none);
    EXPECT_EQ(S_FALSE, GetErrorInfo(0, &none));
    EXPECT_EQ(nullptr, none);

    IErrorInfo *info = NewErrorObject(OLESTR("A"), OLESTR("first"));
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(S_OK, SetErrorInfo(0, info));
    info->Release(); // the thread holds its own reference
    IErrorInfo *taken = nullptr;
    ASSERT_EQ(S_OK, GetErrorInfo(0, &taken));
    ASSERT_NE(nullptr, taken);
    EXPECT_EQ(std::basic_string<OLECHAR>(OLESTR("first")), Taken(&IErrorInfo::GetDescription, taken));
    taken->Release();
    EXPECT_EQ(S_FALSE, GetErrorInfo(0, &taken));
    EXPECT_EQ(nullptr, taken);
}

TEST(ErrorInfo, EachThreadHasItsOwn)
{
    IErrorInfo *info = NewErrorObject(OLESTR("A"), OLESTR("here"));
    ASSERT_NE(nullptr, info);
    ASSERT_EQ(S_OK, SetErrorInfo(0, info));
    info->Release();
    HRESULT elsewhere = E_FAIL;
    std::thread other([&] {
        IErrorInfo *seen = nullptr;
        elsewhere = GetErrorInfo(0, &seen);
        if (seen) seen->Release();
    });
    other.join();
    EXPECT_EQ(S_FALSE, elsewhere);
    // Setting null clears this thread's.
    EXPECT_EQ(S_OK, SetErrorInfo(0, nullptr));
    IErrorInfo *taken = nullptr;
    EXPECT_EQ(S_FALSE, GetErrorInfo(0, &taken));
}

} // namespace
