#include "store/string_manager.h"

#include "store_test_support.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

using storetest::W;

TEST(StringManager, NullTextGivesEmptyForms)
{
    CUtf8StringManager fromNarrow(static_cast<const char *>(nullptr));
    EXPECT_STREQ(fromNarrow.GetUtf8(), "");
    EXPECT_EQ(kit::WString(fromNarrow.GetUtf16()), kit::WString());
    CUtf8StringManager fromWide(static_cast<const WCHAR *>(nullptr));
    EXPECT_STREQ(fromWide.GetUtf8(), "");
    EXPECT_EQ(kit::WString(fromWide.GetUtf16()), kit::WString());
}

TEST(StringManager, ConvertsBothWaysIncludingCharactersOutsideAscii)
{
    struct Case {
        const char *utf8;
        const char16_t *utf16;
    } cases[] = {
        {"abc", u"abc"},
        {"", u""},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587"},
        {"\xF0\x9D\x84\x9E clef", u"\U0001D11E clef"},
    };
    for (const Case &c : cases) {
        CUtf8StringManager narrow(c.utf8);
        EXPECT_EQ(kit::WString(narrow.GetUtf16()), W(c.utf16)) << c.utf8;
        kit::WString wideText = W(c.utf16);
        CUtf8StringManager wide(wideText.c_str());
        EXPECT_STREQ(wide.GetUtf8(), c.utf8);
    }
}

TEST(StringManager, FormsAreMadeOnceAndKept)
{
    CUtf8StringManager manager("abc");
    const WCHAR *first = manager.GetUtf16();
    EXPECT_EQ(manager.GetUtf16(), first);
    const char *narrow = manager.GetUtf8();
    EXPECT_EQ(manager.GetUtf8(), narrow);
}

TEST(StringManager, ReceiveStringDiscardsEveryOldForm)
{
    CUtf8StringManager manager("old");
    manager.GetUtf16();
    kit::WString next = W(u"n\u00E9w");
    manager.ReceiveString(next.c_str());
    EXPECT_STREQ(manager.GetUtf8(), "n\xC3\xA9w");
    EXPECT_EQ(kit::WString(manager.GetUtf16()), next);
    manager.ReceiveString(nullptr);
    EXPECT_STREQ(manager.GetUtf8(), "");
}

// Text the system cannot convert becomes the empty text; nothing is raised.
TEST(StringManager, ConversionTheSystemRefusesGivesEmptyText)
{
    constexpr UINT kUnknownCodePage = 12345;
    CStringManager<kUnknownCodePage> fromNarrow("abc");
    EXPECT_EQ(kit::WString(fromNarrow.GetUtf16()), kit::WString());
    EXPECT_STREQ(fromNarrow.GetUtf8(), "abc");
    const kit::WString text = W(u"abc");
    CStringManager<kUnknownCodePage> fromWide(text.c_str());
    EXPECT_STREQ(fromWide.GetUtf8(), "");
    EXPECT_EQ(kit::WString(fromWide.GetUtf16()), text);
}

// Each thread asks for both forms at the same moment; all get the same arrays, and the
// arrays of the losers are freed (the sanitizer builds report a leak otherwise).
TEST(StringManager, ConcurrentFirstUseSharesOneArray)
{
    for (int round = 0; round < 20; ++round) {
        CUtf8StringManager fromNarrow("shared text \xC3\xA9");
        kit::WString text = W(u"shared text \u00E9");
        CUtf8StringManager fromWide(text.c_str());
        constexpr int kThreads = 8;
        std::atomic<int> ready{0};
        std::vector<const WCHAR *> wide(kThreads);
        std::vector<const char *> narrow(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                ++ready;
                while (ready.load() < kThreads) {
                }
                wide[t] = fromNarrow.GetUtf16();
                narrow[t] = fromWide.GetUtf8();
            });
        }
        for (std::thread &thread : threads) thread.join();
        for (int t = 1; t < kThreads; ++t) {
            EXPECT_EQ(wide[t], wide[0]);
            EXPECT_EQ(narrow[t], narrow[0]);
        }
        EXPECT_EQ(kit::WString(wide[0]), text);
        EXPECT_STREQ(narrow[0], "shared text \xC3\xA9");
    }
}

} // namespace
