#include "errors/com_exception.h"

#include "error_texts/error_message.h"
#include "errors/narrow_message.h"
#include "fake_error_info.h"

#include <gtest/gtest.h>

namespace {

kit::WString W(const char16_t *text) { return kit::WString(text, text + std::char_traits<char16_t>::length(text)); }

TEST(ThrowIfFailed, RaisesOnlyForFailures)
{
    for (HRESULT success : {S_OK, S_FALSE, static_cast<HRESULT>(0x00040200)}) EXPECT_NO_THROW(ThrowIfFailed(success));
    for (HRESULT failure : {E_NOINTERFACE, E_OUTOFMEMORY, static_cast<HRESULT>(0x80040005)}) {
        try {
            ThrowIfFailed(failure);
            ADD_FAILURE() << "no exception for 0x" << std::hex << failure;
        } catch (const CComException &e) {
            EXPECT_EQ(e.Code(), failure);
            EXPECT_EQ(e.ErrorInfo(), nullptr);
            EXPECT_FALSE(e.TextsFilled());
        }
    }
}

TEST(CComException, StartsWithEmptyTextsAndFillsThemOnlyWhenAsked)
{
    CComException e(E_NOINTERFACE);
    EXPECT_FALSE(e.TextsFilled());
    const char *narrow = e.what();
    ASSERT_TRUE(e.TextsFilled());
    EXPECT_EQ(e.Message(), FormatErrorMessage(E_NOINTERFACE));
    EXPECT_EQ(std::string(narrow), ToThreadAnsi(e.Message()));
    // Without an error object the description is the message.
    EXPECT_EQ(e.Description(), e.Message());
    EXPECT_EQ(e.HelpContext(), 0u);
    EXPECT_TRUE(e.HelpFile().empty());
    EXPECT_TRUE(e.Source().empty());
    EXPECT_TRUE(IsEqualGUID(e.ErrorGuid(), GUID_NULL));
    EXPECT_EQ(e.what(), narrow) << "a second call returns the same filled text";
}

TEST(CComException, CodeWithoutSystemTextGivesTheUnknownText)
{
    CComException e(static_cast<HRESULT>(0x8004FFFF));
    EXPECT_STREQ(e.what(), "Unknown error 0x8004FFFF");
    EXPECT_EQ(e.Description(), W(u"Unknown error 0x8004FFFF"));
}

TEST(CComException, TakesTheErrorObjectsTextsWhenItsCallsSucceed)
{
    FakeErrorInfo info;
    info.sourceResult = E_FAIL; // hands out a string with a failure: not taken, but freed
    {
        CComException e(E_FAIL, &info);
        EXPECT_EQ(info.refs, 2u);
        e.FillTexts();
        EXPECT_EQ(e.Description(), W(u"Fake description"));
        EXPECT_TRUE(e.Source().empty());
        EXPECT_TRUE(e.HelpFile().empty());
        EXPECT_EQ(e.HelpContext(), 42u);
        EXPECT_TRUE(IsEqualGUID(e.ErrorGuid(), info.errorGuid));
        EXPECT_EQ(e.Message(), FormatErrorMessage(E_FAIL));
    }
    EXPECT_EQ(info.refs, 1u);
    EXPECT_EQ(info.stringsHandedOut, 2);
}

TEST(CComException, FailedHelpContextAndGuidKeepTheirDefaults)
{
    FakeErrorInfo info;
    info.helpContextResult = E_NOTIMPL;
    info.guidResult = E_NOTIMPL;
    info.description = nullptr;
    CComException e(E_FAIL, &info);
    EXPECT_EQ(e.HelpContext(), 0u);
    EXPECT_TRUE(IsEqualGUID(e.ErrorGuid(), GUID_NULL));
    // An error object that gives no description leaves it empty: the message is not copied.
    EXPECT_TRUE(e.Description().empty());
}

TEST(CComException, CopiesShareTheErrorObjectWithTheirOwnReferences)
{
    FakeErrorInfo info;
    {
        CComException original(E_ACCESSDENIED, &info);
        original.FillTexts();
        {
            CComException copy(original);
            EXPECT_EQ(info.refs, 3u);
            EXPECT_EQ(copy.Code(), E_ACCESSDENIED);
            EXPECT_TRUE(copy.TextsFilled());
            EXPECT_EQ(copy.Description(), original.Description());
            EXPECT_STREQ(copy.what(), original.what());

            CComException assigned(E_POINTER);
            assigned = copy;
            EXPECT_EQ(info.refs, 4u);
            EXPECT_EQ(assigned.Code(), E_ACCESSDENIED);
            // Through a reference, so compilers do not take the self-assignment for a slip.
            const CComException &self = assigned;
            assigned = self;
            EXPECT_EQ(info.refs, 4u);
        }
        EXPECT_EQ(info.refs, 2u);
    }
    EXPECT_EQ(info.refs, 1u);
}

} // namespace
