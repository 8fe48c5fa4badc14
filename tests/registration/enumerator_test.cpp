// The enumerator: the walk's states, its ownership of the items, and the sorted insertion.
#include "registration_fixture.h"

#include "kit/com_object.h"
#include "registration/plugin_info_enumerator.h"

namespace regtest {
namespace {

using EnumeratorTest = RegistrationTest;

// The count an object reports after one more reference, which is then given back.
ULONG ReferencesOf(IUnknown *object)
{
    object->AddRef();
    return object->Release();
}

kit::ComPtr<IZRPBPluginInfoEnumerator> EnumeratorOf(IZRPBRegistration *service, const GUID &category)
{
    kit::ComPtr<IZRPBPluginInfoEnumerator> enumerator;
    EXPECT_EQ(S_OK, service->EnumeratePlugins(category, &enumerator));
    return enumerator;
}

TEST_F(EnumeratorTest, AnEmptyListEndsAtOnce)
{
    kit::ComPtr<IZRPBPluginInfoEnumerator> enumerator = EnumeratorOf(m_service.Get(), Category(1));
    ASSERT_TRUE(enumerator);
    IZRPBPluginInfo *item = nullptr;
    EXPECT_EQ(E_FAIL, enumerator->GetCurrent(&item));
    VARIANT_BOOL more = VARIANT_TRUE;
    EXPECT_EQ(S_OK, enumerator->MoveNext(&more));
    EXPECT_EQ(VARIANT_FALSE, more);
    EXPECT_EQ(E_FAIL, enumerator->GetCurrent(&item));
    EXPECT_EQ(nullptr, item);
    EXPECT_EQ(E_POINTER, enumerator->MoveNext(nullptr));
    EXPECT_EQ(E_POINTER, enumerator->GetCurrent(nullptr));
}

TEST_F(EnumeratorTest, WalksOnceAndStaysAtTheEnd)
{
    Register(Plugin(1), Category(1), "Only");
    kit::ComPtr<IZRPBPluginInfoEnumerator> enumerator = EnumeratorOf(m_service.Get(), Category(1));
    ASSERT_TRUE(enumerator);

    IZRPBPluginInfo *untouched = reinterpret_cast<IZRPBPluginInfo *>(static_cast<uintptr_t>(0x10));
    EXPECT_EQ(E_FAIL, enumerator->GetCurrent(&untouched)) << "before the first MoveNext";
    EXPECT_EQ(reinterpret_cast<IZRPBPluginInfo *>(static_cast<uintptr_t>(0x10)), untouched);

    VARIANT_BOOL more = VARIANT_FALSE;
    ASSERT_EQ(S_OK, enumerator->MoveNext(&more));
    EXPECT_EQ(VARIANT_TRUE, more);
    kit::ComPtr<IZRPBPluginInfo> first, again;
    ASSERT_EQ(S_OK, enumerator->GetCurrent(&first));
    ASSERT_EQ(S_OK, enumerator->GetCurrent(&again));
    EXPECT_EQ(first.Get(), again.Get()) << "GetCurrent does not move";
    EXPECT_EQ("Only", CompanyOf(first.Get()));

    for (int i = 0; i < 3; ++i) {
        more = VARIANT_TRUE;
        EXPECT_EQ(S_OK, enumerator->MoveNext(&more));
        EXPECT_EQ(VARIANT_FALSE, more);
    }
    IZRPBPluginInfo *past = nullptr;
    EXPECT_EQ(E_FAIL, enumerator->GetCurrent(&past));
}

TEST_F(EnumeratorTest, ItemsOutliveTheEnumeratorAndNoReferenceIsLeft)
{
    Register(Plugin(1), Category(1), "Kept");
    Register(Plugin(2), Category(1), "Dropped");
    kit::ComPtr<IZRPBPluginInfoEnumerator> enumerator = EnumeratorOf(m_service.Get(), Category(1));
    ASSERT_TRUE(enumerator);
    VARIANT_BOOL more = VARIANT_FALSE;
    ASSERT_EQ(S_OK, enumerator->MoveNext(&more));
    kit::ComPtr<IZRPBPluginInfo> kept;
    ASSERT_EQ(S_OK, enumerator->GetCurrent(&kept));
    EXPECT_EQ(2u, ReferencesOf(kept.Get())) << "the list's and ours";

    enumerator.Reset();
    EXPECT_EQ(1u, ReferencesOf(kept.Get())) << "the enumerator gave its reference back";
    EXPECT_EQ("Kept", CompanyOf(kept.Get()));
}

TEST_F(EnumeratorTest, AnswersItsInterfaceAndIDispatchOnly)
{
    kit::ComPtr<IZRPBPluginInfoEnumerator> enumerator = EnumeratorOf(m_service.Get(), Category(1));
    ASSERT_TRUE(enumerator);
    kit::ComPtr<IUnknown> dispatch, other;
    ASSERT_EQ(S_OK, enumerator->QueryInterface(IID_IDispatch, dispatch.AsOut()));
    EXPECT_EQ(static_cast<IUnknown *>(enumerator.Get()), dispatch.Get());
    EXPECT_EQ(E_NOINTERFACE, enumerator->QueryInterface(IID_IZRPBPluginInfo, other.AsOut()));
    EXPECT_EQ(E_NOINTERFACE, enumerator->QueryInterface(IID_IZRPBRegistration, other.AsOut()));
}

// The insertion itself, on an enumerator made here and filled with descriptions whose sort
// orders are set through their writing face.
class SortedInsertionTest : public RegistrationTest {
protected:
    kit::ComPtr<IZRPBPluginInfo> ItemWithOrder(unsigned n, const char *order)
    {
        kit::ComPtr<IZRPBPluginRegistration> registration = Open(Plugin(n), Category(1));
        if (order) {
            EXPECT_EQ(S_OK, registration->SetProperty(Text("SortOrder").Get(), Text(order).Get()));
        }
        return InfoOf(registration.Get());
    }

    static std::vector<std::string> Walk(IZRPBPluginInfoEnumerator *enumerator)
    {
        std::vector<std::string> plugins;
        for (const auto &item : Drain(enumerator)) plugins.push_back(PluginTextOf(item.Get()));
        return plugins;
    }
};

TEST_F(SortedInsertionTest, KeepsTheStableAscendingOrderAndRestartsTheWalk)
{
    CComObject<CZRPBPluginInfoEnumerator> *created = nullptr;
    ASSERT_EQ(S_OK, CComObject<CZRPBPluginInfoEnumerator>::CreateInstance(&created));
    const kit::ComPtr<CComObject<CZRPBPluginInfoEnumerator>> enumerator(created);

    const struct {
        unsigned plugin;
        const char *order;
    } inserted[] = {{1, "3"}, {2, "-1"}, {3, "3"}, {4, "2147483647"}, {5, "0"}, {6, nullptr}, {7, "-1"}};
    for (const auto &item : inserted) enumerator->InsertSorted(ItemWithOrder(item.plugin, item.order).Get());

    const unsigned expected[] = {2, 7, 5, 1, 3, 4, 6};
    std::vector<std::string> expectedTexts;
    for (unsigned n : expected) expectedTexts.push_back(GuidText(Plugin(n)));
    EXPECT_EQ(expectedTexts, Walk(enumerator.Get()));

    // After the walk has ended, an insertion puts the cursor before the first item again.
    enumerator->InsertSorted(ItemWithOrder(8, "-5").Get());
    IZRPBPluginInfo *none = nullptr;
    EXPECT_EQ(E_FAIL, enumerator->GetCurrent(&none));
    expectedTexts.insert(expectedTexts.begin(), GuidText(Plugin(8)));
    EXPECT_EQ(expectedTexts, Walk(enumerator.Get()));
}

} // namespace
} // namespace regtest
