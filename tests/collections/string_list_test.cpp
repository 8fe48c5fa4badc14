// ZRStringList through its interfaces: adding, inserting and removing, range and pointer
// errors, reading in place, and GetList's snapshots.
#include "collections_client.h"

#include <cstdint>
#include <thread>

namespace {

using Texts = std::vector<std::string>;

class StringList : public ::testing::Test {
protected:
    kit::ComPtr<IZRStringListBuilder> list = CollectionsModule::Get().NewList();

    // The builder's texts, read through its own IZRStringList face.
    Texts Items()
    {
        kit::ComPtr<IZRStringList> reader;
        EXPECT_HR(S_OK, list.QueryInterface(IID_IZRStringList, reader));
        return reader ? ItemsOf(reader.Get()) : Texts{};
    }
};

TEST_F(StringList, InsertPlacesBeforeTheIndexAndAtTheCountAppends)
{
    ASSERT_TRUE(list);
    AddAll(list.Get(), {"a", "c"});
    EXPECT_HR(S_OK, list->Insert(1, Bstr("b").Get()));
    EXPECT_HR(S_OK, list->Insert(0, Bstr("first").Get()));
    EXPECT_HR(S_OK, list->Insert(4, Bstr("last").Get()));
    EXPECT_EQ((Texts{"first", "a", "b", "c", "last"}), Items());

    EXPECT_HR(S_OK, list->Remove(0));
    EXPECT_HR(S_OK, list->Remove(3));
    EXPECT_HR(S_OK, list->Remove(1));
    EXPECT_EQ((Texts{"a", "c"}), Items());
    LONG count = 0;
    EXPECT_HR(S_OK, list->GetCount(&count));
    EXPECT_EQ(2, count);
}

TEST_F(StringList, DuplicatesEmptyAndNullTextsAreItemsLikeAnyOther)
{
    ASSERT_TRUE(list);
    AddAll(list.Get(), {"x", "x", ""});
    EXPECT_HR(S_OK, list->Add(nullptr));
    EXPECT_HR(S_OK, list->Insert(0, nullptr));
    EXPECT_EQ((Texts{"", "x", "x", "", ""}), Items());
}

TEST_F(StringList, PositionsOutsideTheListAreInvalidAndChangeNothing)
{
    ASSERT_TRUE(list);
    AddAll(list.Get(), {"a", "b"});
    const LONG outsideForInsert[] = {-1, 3, INT32_MAX, INT32_MIN};
    for (LONG index : outsideForInsert) EXPECT_HR(E_INVALIDARG, list->Insert(index, Bstr("z").Get())) << index;
    const LONG outsideForItems[] = {-1, 2, INT32_MAX, INT32_MIN};
    for (LONG index : outsideForItems) {
        EXPECT_HR(E_INVALIDARG, list->Remove(index)) << index;
        kit::ComPtr<IZRStringList> reader;
        ASSERT_HR(S_OK, list.QueryInterface(IID_IZRStringList, reader));
        BSTR item = Untouched();
        EXPECT_HR(E_INVALIDARG, reader->GetItem(index, &item)) << index;
        EXPECT_EQ(nullptr, item);
    }
    EXPECT_EQ((Texts{"a", "b"}), Items());

    kit::ComPtr<IZRStringListBuilder> empty = CollectionsModule::Get().NewList();
    EXPECT_HR(E_INVALIDARG, empty->Remove(0));
}

TEST_F(StringList, NullOutPointersArePointerErrors)
{
    ASSERT_TRUE(list);
    AddAll(list.Get(), {"a"});
    kit::ComPtr<IZRStringList> reader;
    ASSERT_HR(S_OK, list.QueryInterface(IID_IZRStringList, reader));
    EXPECT_HR(E_POINTER, list->GetCount(nullptr));
    EXPECT_HR(E_POINTER, list->GetList(nullptr));
    EXPECT_HR(E_POINTER, reader->GetCount(nullptr));
    EXPECT_HR(E_POINTER, reader->GetItem(0, nullptr));
}

TEST_F(StringList, GetListHandsOutASnapshotWithOneReferenceForTheCaller)
{
    ASSERT_TRUE(list);
    AddAll(list.Get(), {"one", "two"});
    IZRStringList *snapshot = nullptr;
    ASSERT_HR(S_OK, list->GetList(&snapshot));
    ASSERT_NE(nullptr, snapshot);

    // Later edits of the list do not reach a snapshot already handed out.
    EXPECT_HR(S_OK, list->Insert(0, Bstr("zero").Get()));
    EXPECT_HR(S_OK, list->Remove(2));
    EXPECT_EQ((Texts{"one", "two"}), ItemsOf(snapshot));
    EXPECT_EQ((Texts{"zero", "one"}), Items());

    kit::ComPtr<IZRStringList> second;
    ASSERT_HR(S_OK, list->GetList(&second));
    EXPECT_NE(snapshot, second.Get()) << "every call makes a new list";
    EXPECT_EQ((Texts{"zero", "one"}), ItemsOf(second.Get()));

    EXPECT_EQ(1u, RefCount(snapshot));
    EXPECT_EQ(0u, snapshot->Release());
}

TEST_F(StringList, AnEmptyListGivesAnEmptySnapshot)
{
    ASSERT_TRUE(list);
    kit::ComPtr<IZRStringList> snapshot;
    ASSERT_HR(S_OK, list->GetList(&snapshot));
    ASSERT_TRUE(snapshot);
    LONG count = -1;
    EXPECT_HR(S_OK, snapshot->GetCount(&count));
    EXPECT_EQ(0, count);
    BSTR item = Untouched();
    EXPECT_HR(E_INVALIDARG, snapshot->GetItem(0, &item));
    EXPECT_EQ(nullptr, item);
}

TEST_F(StringList, ASnapshotIsOnlyAList)
{
    ASSERT_TRUE(list);
    kit::ComPtr<IZRStringList> snapshot;
    ASSERT_HR(S_OK, list->GetList(&snapshot));
    kit::ComPtr<IZRStringListBuilder> builder;
    EXPECT_HR(E_NOINTERFACE, snapshot.QueryInterface(IID_IZRStringListBuilder, builder));
    EXPECT_FALSE(builder);
    kit::ComPtr<IUnknown> identity;
    EXPECT_HR(S_OK, snapshot.QueryInterface(IID_IUnknown, identity));
}

TEST_F(StringList, TheBuilderAnswersItsReadingFaceAndIDispatchWithOneIdentity)
{
    ASSERT_TRUE(list);
    kit::ComPtr<IZRStringList> reader;
    kit::ComPtr<IDispatch> dispatch;
    kit::ComPtr<IUnknown> a, b, c;
    ASSERT_HR(S_OK, list.QueryInterface(IID_IZRStringList, reader));
    ASSERT_HR(S_OK, list.QueryInterface(IID_IDispatch, dispatch));
    ASSERT_HR(S_OK, list.QueryInterface(IID_IUnknown, a));
    ASSERT_HR(S_OK, reader.QueryInterface(IID_IUnknown, b));
    ASSERT_HR(S_OK, dispatch.QueryInterface(IID_IUnknown, c));
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(a.Get(), c.Get());
    UINT count = 0;
    EXPECT_HR(S_OK, dispatch->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
}

TEST_F(StringList, ConcurrentEditsAndSnapshotsStayConsistent)
{
    ASSERT_TRUE(list);
    constexpr int kThreads = 4;
    constexpr int kEach = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < kEach; ++i) {
                EXPECT_HR(S_OK, list->Add(Bstr("item").Get()));
                EXPECT_HR(S_OK, list->Insert(0, Bstr("front").Get()));
                EXPECT_HR(S_OK, list->Remove(0));
                kit::ComPtr<IZRStringList> snapshot;
                EXPECT_HR(S_OK, list->GetList(&snapshot));
                LONG count = 0;
                EXPECT_HR(S_OK, snapshot->GetCount(&count));
                kit::BString last;
                EXPECT_HR(S_OK, snapshot->GetItem(count - 1, &last));
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    Texts items = Items();
    EXPECT_EQ(static_cast<size_t>(kThreads * kEach), items.size());
    EXPECT_EQ(Texts(items.size(), "item"), items);
}

} // namespace
