// What late-bound clients read of the collections: Count, Item (the default member), Key for
// the map, and _NewEnum's IEnumVARIANT; and the error objects of failing calls.
#include "collections_client.h"

#include <utility>

namespace {

// A VARIANT that clears itself.
struct Variant {
    VARIANT v;
    Variant() { VariantInit(&v); }
    Variant(const Variant &) = delete;
    Variant &operator=(const Variant &) = delete;
    ~Variant() { VariantClear(&v); }
};

kit::ComPtr<IZRStringMapItems> ItemsOfMap(IZRStringMapBuilder *map)
{
    kit::ComPtr<IZRStringMapItems> items;
    EXPECT_HR(S_OK, map->QueryInterface(IID_IZRStringMapItems, items.AsOut()));
    return items;
}

kit::ComPtr<IZRStringListItems> ItemsOfList(IUnknown *list)
{
    kit::ComPtr<IZRStringListItems> items;
    EXPECT_HR(S_OK, list->QueryInterface(IID_IZRStringListItems, items.AsOut()));
    return items;
}

kit::ComPtr<IEnumVARIANT> EnumeratorOf(IUnknown *newEnum)
{
    kit::ComPtr<IEnumVARIANT> enumerator;
    EXPECT_HR(S_OK, newEnum->QueryInterface(IID_IEnumVARIANT, enumerator.AsOut()));
    return enumerator;
}

// Everything the enumerator still gives, one item a call, each a BSTR variant.
std::vector<std::string> Drain(IEnumVARIANT *enumerator)
{
    std::vector<std::string> texts;
    for (;;) {
        Variant item;
        ULONG fetched = 7;
        const HRESULT hr = enumerator->Next(1, &item.v, &fetched);
        if (hr != S_OK) {
            EXPECT_HR(S_FALSE, hr);
            EXPECT_EQ(0u, fetched);
            return texts;
        }
        EXPECT_EQ(1u, fetched);
        EXPECT_EQ(VT_BSTR, V_VT(&item.v));
        texts.push_back(Utf8(V_BSTR(&item.v)));
    }
}

std::string ItemText(IZRStringMapItems *items, VARIANT &selector, HRESULT expected = S_OK)
{
    BSTR text = Untouched();
    EXPECT_HR(expected, items->get_Item(selector, &text));
    std::string read = text ? Utf8(text) : std::string("(null)");
    if (text != Untouched()) SysFreeString(text);
    return read;
}

class LateBoundMap : public ::testing::Test {
protected:
    kit::ComPtr<IZRStringMapBuilder> map = CollectionsModule::Get().NewMap();

    void Fill()
    {
        for (auto [key, value] : {std::pair{"EN", "Mixer"}, std::pair{"DE", "Mischpult"}, std::pair{"FR", "M\xc3\xa9langeur"}})
            ASSERT_HR(S_OK, map->Add(Bstr(key).Get(), Bstr(value).Get()));
    }
};

TEST_F(LateBoundMap, IDispatchIsTheItemsFace)
{
    ASSERT_TRUE(map);
    kit::ComPtr<IDispatch> dispatch;
    ASSERT_HR(S_OK, map->QueryInterface(IID_IDispatch, dispatch.AsOut()));
    EXPECT_EQ(static_cast<IDispatch *>(ItemsOfMap(map.Get()).Get()), dispatch.Get());
}

TEST_F(LateBoundMap, CountItemByKeyOrPositionAndKeyFollowTheArrivalOrder)
{
    ASSERT_TRUE(map);
    Fill();
    kit::ComPtr<IZRStringMapItems> items = ItemsOfMap(map.Get());
    LONG count = -1;
    ASSERT_HR(S_OK, items->get_Count(&count));
    EXPECT_EQ(3, count);

    Variant key;
    V_VT(&key.v) = VT_BSTR;
    V_BSTR(&key.v) = SysAllocString(OLESTR("DE"));
    EXPECT_EQ("Mischpult", ItemText(items.Get(), key.v));

    // Script engines pass positions in whatever numeric type they hold, and variables by
    // reference.
    VARIANT position;
    V_VT(&position) = VT_I2;
    V_I2(&position) = 2;
    EXPECT_EQ("M\xc3\xa9langeur", ItemText(items.Get(), position));
    V_VT(&position) = VT_I4;
    V_I4(&position) = 0;
    EXPECT_EQ("Mixer", ItemText(items.Get(), position));
    V_VT(&position) = VT_R8;
    V_R8(&position) = 1.0;
    EXPECT_EQ("Mischpult", ItemText(items.Get(), position));
    VARIANT byReference;
    V_VT(&byReference) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&byReference) = &key.v;
    EXPECT_EQ("Mischpult", ItemText(items.Get(), byReference));

    for (LONG i = 0; i < 3; ++i) {
        kit::BString name;
        ASSERT_HR(S_OK, items->get_Key(i, &name));
        EXPECT_EQ(KeysOf(map.Get())[static_cast<size_t>(i)], Utf8(name.Get()));
    }
}

TEST_F(LateBoundMap, AMissingKeyReadsAsGetValueDoes)
{
    ASSERT_TRUE(map);
    Fill();
    Variant key;
    V_VT(&key.v) = VT_BSTR;
    V_BSTR(&key.v) = SysAllocString(OLESTR("en"));
    EXPECT_EQ("", ItemText(ItemsOfMap(map.Get()).Get(), key.v, S_FALSE));
}

TEST_F(LateBoundMap, PositionsOutOfRangeAndSelectorsOfOtherTypesAreRefused)
{
    ASSERT_TRUE(map);
    kit::ComPtr<IZRStringMapItems> items = ItemsOfMap(map.Get());
    // An empty map first: every position is out of range.
    struct Case {
        VARTYPE type;
        double number;
        HRESULT expected;
    };
    for (int filled = 0; filled < 2; ++filled) {
        if (filled) Fill();
        const LONG count = filled ? 3 : 0;
        const Case cases[] = {
            {VT_I4, -1, E_INVALIDARG},
            {VT_I4, static_cast<double>(count), E_INVALIDARG},
            {VT_R8, 0.5, DISP_E_TYPEMISMATCH},
            {VT_R8, 1e12, DISP_E_TYPEMISMATCH},
            {VT_EMPTY, 0, DISP_E_TYPEMISMATCH},
        };
        for (const Case &c : cases) {
            VARIANT selector;
            VariantInit(&selector);
            V_VT(&selector) = c.type;
            if (c.type == VT_I4) V_I4(&selector) = static_cast<LONG>(c.number);
            if (c.type == VT_R8) V_R8(&selector) = c.number;
            EXPECT_EQ("(null)", ItemText(items.Get(), selector, c.expected)) << c.number << " in " << count;
        }
        BSTR key = Untouched();
        EXPECT_HR(E_INVALIDARG, items->get_Key(count, &key));
        EXPECT_EQ(nullptr, key);
        EXPECT_HR(E_INVALIDARG, items->get_Key(-1, &key));
    }
    EXPECT_HR(E_POINTER, items->get_Count(nullptr));
    EXPECT_HR(E_POINTER, items->_NewEnum(nullptr));
}

TEST_F(LateBoundMap, NewEnumGivesTheKeysAsTheyWere)
{
    ASSERT_TRUE(map);
    kit::ComPtr<IZRStringMapItems> items = ItemsOfMap(map.Get());
    kit::ComPtr<IUnknown> empty;
    ASSERT_HR(S_OK, items->_NewEnum(&empty));
    EXPECT_TRUE(Drain(EnumeratorOf(empty.Get()).Get()).empty());

    Fill();
    kit::ComPtr<IUnknown> newEnum;
    ASSERT_HR(S_OK, items->_NewEnum(&newEnum));
    ASSERT_HR(S_OK, map->Add(Bstr("IT").Get(), Bstr("Mixer").Get()));
    EXPECT_EQ((std::vector<std::string>{"EN", "DE", "FR"}), Drain(EnumeratorOf(newEnum.Get()).Get()));
}

class TextEnumerator : public ::testing::Test {
protected:
    kit::ComPtr<IZRStringListBuilder> list = CollectionsModule::Get().NewList();

    kit::ComPtr<IEnumVARIANT> Enumerate()
    {
        AddAll(list.Get(), {"a", "b", "c"});
        kit::ComPtr<IUnknown> newEnum;
        EXPECT_HR(S_OK, ItemsOfList(list.Get())->_NewEnum(&newEnum));
        return newEnum ? EnumeratorOf(newEnum.Get()) : nullptr;
    }
};

TEST_F(TextEnumerator, NextGivesWhatIsLeftAndSaysWhenItFellShort)
{
    kit::ComPtr<IEnumVARIANT> enumerator = Enumerate();
    ASSERT_TRUE(enumerator);
    VARIANT items[4];
    for (VARIANT &item : items) VariantInit(&item);
    ULONG fetched = 0;
    EXPECT_HR(S_OK, enumerator->Next(2, items, &fetched));
    EXPECT_EQ(2u, fetched);
    EXPECT_HR(S_FALSE, enumerator->Next(2, items + 2, &fetched));
    EXPECT_EQ(1u, fetched);
    EXPECT_EQ("c", Utf8(V_BSTR(&items[2])));
    EXPECT_EQ(VT_EMPTY, V_VT(&items[3]));
    for (VARIANT &item : items) VariantClear(&item);
    // More than one item needs somewhere to say how many came.
    EXPECT_HR(E_INVALIDARG, enumerator->Next(2, items, nullptr));
    EXPECT_HR(E_POINTER, enumerator->Next(1, nullptr, &fetched));
}

TEST_F(TextEnumerator, SkipResetAndCloneMoveTheirOwnPositions)
{
    kit::ComPtr<IEnumVARIANT> enumerator = Enumerate();
    ASSERT_TRUE(enumerator);
    EXPECT_HR(S_OK, enumerator->Skip(1));
    kit::ComPtr<IEnumVARIANT> clone;
    ASSERT_HR(S_OK, enumerator->Clone(&clone));
    EXPECT_EQ((std::vector<std::string>{"b", "c"}), Drain(enumerator.Get()));
    EXPECT_EQ((std::vector<std::string>{"b", "c"}), Drain(clone.Get()));
    EXPECT_HR(S_OK, enumerator->Reset());
    EXPECT_HR(S_FALSE, enumerator->Skip(4));
    EXPECT_TRUE(Drain(enumerator.Get()).empty());
    EXPECT_HR(S_OK, enumerator->Reset());
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Drain(enumerator.Get()));
}

TEST(LateBoundList, TheHandedOutListAndTheBuilderServeCountItemAndNewEnum)
{
    kit::ComPtr<IZRStringListBuilder> builder = CollectionsModule::Get().NewList();
    ASSERT_TRUE(builder);
    AddAll(builder.Get(), {"{00000000-0000-0000-C000-000000000046}", "x"});
    kit::ComPtr<IZRStringList> snapshot;
    ASSERT_HR(S_OK, builder->GetList(&snapshot));
    // The handed-out list is what GetInterfaces gives; its IDispatch is the items face.
    kit::ComPtr<IDispatch> dispatch;
    ASSERT_HR(S_OK, snapshot->QueryInterface(IID_IDispatch, dispatch.AsOut()));
    EXPECT_EQ(static_cast<IDispatch *>(ItemsOfList(snapshot.Get()).Get()), dispatch.Get());

    for (IUnknown *list : {static_cast<IUnknown *>(snapshot.Get()), static_cast<IUnknown *>(builder.Get())}) {
        kit::ComPtr<IZRStringListItems> items = ItemsOfList(list);
        ASSERT_TRUE(items);
        LONG count = 0;
        EXPECT_HR(S_OK, items->get_Count(&count));
        EXPECT_EQ(2, count);
        kit::BString text;
        EXPECT_HR(S_OK, items->get_Item(1, &text));
        EXPECT_EQ("x", Utf8(text.Get()));
        BSTR outside = Untouched();
        EXPECT_HR(E_INVALIDARG, items->get_Item(2, &outside));
        EXPECT_EQ(nullptr, outside);
        kit::ComPtr<IUnknown> newEnum;
        ASSERT_HR(S_OK, items->_NewEnum(&newEnum));
        EXPECT_EQ(ItemsOf(snapshot.Get()), Drain(EnumeratorOf(newEnum.Get()).Get()));
    }
}

kit::ComPtr<IErrorInfo> TakeErrorObject()
{
    kit::ComPtr<IErrorInfo> info;
    const HRESULT hr = GetErrorInfo(0, &info);
    EXPECT_EQ(hr == S_OK, static_cast<bool>(info));
    return info;
}

TEST(CollectionErrors, AFailureLeavesAnErrorObjectAndItsHresultUnchanged)
{
    kit::ComPtr<IZRStringMapBuilder> map = CollectionsModule::Get().NewMap();
    ASSERT_TRUE(map);
    kit::ComPtr<ISupportErrorInfo> support;
    ASSERT_HR(S_OK, map->QueryInterface(IID_ISupportErrorInfo, support.AsOut()));
    for (const IID *iid : {&IID_IZRStringMap, &IID_IZRStringMapBuilder, &IID_IZRStringMapItems})
        EXPECT_HR(S_OK, support->InterfaceSupportsErrorInfo(*iid));
    EXPECT_HR(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IZRStringList));

    SetErrorInfo(0, nullptr);
    BSTR key = nullptr;
    EXPECT_HR(E_INVALIDARG, map->GetKey(0, &key));
    kit::ComPtr<IErrorInfo> info = TakeErrorObject();
    ASSERT_TRUE(info);
    kit::BString source, description;
    EXPECT_HR(S_OK, info->GetSource(&source));
    EXPECT_HR(S_OK, info->GetDescription(&description));
    EXPECT_EQ("ZRCollections", Utf8(source.Get()));
    EXPECT_EQ(0u, Utf8(description.Get()).rfind("GetKey: ", 0)) << Utf8(description.Get());
    EXPECT_GT(Utf8(description.Get()).size(), 8u);

    // A call that succeeds leaves none.
    LONG count = 0;
    EXPECT_HR(S_OK, map->GetCount(&count));
    EXPECT_FALSE(TakeErrorObject());
}

} // namespace
