// ZRStringMap through its interfaces: order, replacement, exact keys, missing keys, range
// and pointer errors, and the builder pointer serving as the map.
#include "collections_client.h"

#include <cstdint>
#include <thread>

namespace {

class StringMap : public ::testing::Test {
protected:
    kit::ComPtr<IZRStringMapBuilder> map = CollectionsModule::Get().NewMap();

    void Add(const std::string &key, const std::string &value)
    {
        ASSERT_HR(S_OK, map->Add(Bstr(key).Get(), Bstr(value).Get())) << key;
    }
};

TEST_F(StringMap, KeepsTheOrderOfFirstArrivalAndReplacesInPlace)
{
    ASSERT_TRUE(map);
    Add("Zeta", "1");
    Add("alpha", "2");
    Add("Mid", "3");
    Add("alpha", "22");

    EXPECT_EQ((std::vector<std::string>{"Zeta", "alpha", "Mid"}), KeysOf(map.Get()));
    EXPECT_EQ("22", ValueOf(map.Get(), "alpha"));
    EXPECT_EQ("1", ValueOf(map.Get(), "Zeta"));
}

TEST_F(StringMap, AMissingKeyGivesFalseAndAnEmptyStringNotANullOne)
{
    ASSERT_TRUE(map);
    Add("Key", "value");
    // Keys are compared exactly: case, a trailing NUL and a prefix all make another key.
    const kit::BString lookalikes[] = {
        Bstr("key"), Bstr("Ke"), Bstr("Key "), kit::BString(OLESTR("Key\0"), 4), Bstr("")};
    for (const kit::BString &key : lookalikes) {
        BSTR value = Untouched();
        EXPECT_HR(S_FALSE, map->GetValue(key.Get(), &value)) << Utf8(key.Get());
        ASSERT_NE(nullptr, value);
        EXPECT_EQ(0u, SysStringLen(value));
        SysFreeString(value);
    }
    LONG count = 0;
    EXPECT_HR(S_OK, map->GetCount(&count));
    EXPECT_EQ(1, count) << "looking a key up must not add it";
}

TEST_F(StringMap, KeysAndValuesKeepEmbeddedNulsAndNullMeansEmpty)
{
    ASSERT_TRUE(map);
    kit::BString key(OLESTR("a\0b"), 3);
    kit::BString value(OLESTR("x\0y\0"), 4);
    ASSERT_HR(S_OK, map->Add(key.Get(), value.Get()));
    ASSERT_HR(S_OK, map->Add(nullptr, nullptr));

    kit::BString read;
    EXPECT_HR(S_OK, map->GetKey(0, &read));
    EXPECT_EQ(key.Text(), read.Text());
    EXPECT_HR(S_OK, map->GetValue(key.Get(), &read));
    EXPECT_EQ(value.Text(), read.Text());
    EXPECT_HR(S_FALSE, map->GetValue(kit::BString(OLESTR("a")).Get(), &read));

    // A null BSTR is the empty text, so both spellings reach the same entry.
    EXPECT_HR(S_OK, map->GetValue(Bstr("").Get(), &read));
    EXPECT_HR(S_OK, map->GetKey(1, &read));
    ASSERT_NE(nullptr, read.Get());
    EXPECT_EQ(0u, read.Length());
}

TEST_F(StringMap, IndexesOutsideTheMapAreInvalidAndNullTheOutPointer)
{
    ASSERT_TRUE(map);
    Add("one", "1");
    Add("two", "2");
    const LONG indexes[] = {-1, 2, 3, INT32_MAX, INT32_MIN};
    for (LONG index : indexes) {
        BSTR key = Untouched();
        EXPECT_HR(E_INVALIDARG, map->GetKey(index, &key)) << index;
        EXPECT_EQ(nullptr, key) << index;
    }
}

TEST_F(StringMap, NullOutPointersArePointerErrors)
{
    ASSERT_TRUE(map);
    Add("one", "1");
    EXPECT_HR(E_POINTER, map->GetCount(nullptr));
    EXPECT_HR(E_POINTER, map->GetKey(0, nullptr));
    EXPECT_HR(E_POINTER, map->GetValue(Bstr("one").Get(), nullptr));
    EXPECT_HR(E_POINTER, map->GetValue(Bstr("none").Get(), nullptr));
}

TEST_F(StringMap, EveryStringHandedOutIsTheCallersOwnCopy)
{
    ASSERT_TRUE(map);
    Add("key", "value");
    BSTR first = nullptr;
    BSTR second = nullptr;
    ASSERT_HR(S_OK, map->GetValue(Bstr("key").Get(), &first));
    ASSERT_HR(S_OK, map->GetValue(Bstr("key").Get(), &second));
    EXPECT_NE(first, second);
    // Writing into and freeing the caller's copy leaves the map's text alone.
    first[0] = OLECHAR('X');
    SysFreeString(first);
    SysFreeString(second);
    EXPECT_EQ("value", ValueOf(map.Get(), "key"));
}

TEST_F(StringMap, TheBuilderServesAsTheMapWithOneIdentity)
{
    ASSERT_TRUE(map);
    Add("k", "v");
    // The builder's own pointer, used through the reading face only, as a reader receives it.
    IZRStringMap *asMap = map.Get();
    EXPECT_EQ((std::vector<std::string>{"k"}), KeysOf(asMap));

    kit::ComPtr<IZRStringMap> queried;
    ASSERT_HR(S_OK, map.QueryInterface(IID_IZRStringMap, queried));
    EXPECT_EQ("v", ValueOf(queried.Get(), "k"));
    kit::ComPtr<IUnknown> fromBuilder, fromMap;
    ASSERT_HR(S_OK, map.QueryInterface(IID_IUnknown, fromBuilder));
    ASSERT_HR(S_OK, queried.QueryInterface(IID_IUnknown, fromMap));
    EXPECT_EQ(fromBuilder.Get(), fromMap.Get());

    kit::ComPtr<IZRStringList> notAList;
    EXPECT_HR(E_NOINTERFACE, map.QueryInterface(IID_IZRStringList, notAList));
    EXPECT_FALSE(notAList);
}

TEST_F(StringMap, ConcurrentWritersAndReadersLoseNothing)
{
    ASSERT_TRUE(map);
    constexpr int kThreads = 4;
    constexpr int kKeysEach = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kKeysEach; ++i) {
                std::string key = std::to_string(t) + "-" + std::to_string(i);
                EXPECT_HR(S_OK, map->Add(Bstr(key).Get(), Bstr(key).Get()));
                // Every thread also replaces one shared key and reads through the map.
                EXPECT_HR(S_OK, map->Add(Bstr("shared").Get(), Bstr(key).Get()));
                LONG count = 0;
                EXPECT_HR(S_OK, map->GetCount(&count));
                kit::BString last;
                EXPECT_HR(S_OK, map->GetKey(count - 1, &last));
            }
        });
    }
    for (std::thread &thread : threads) thread.join();

    LONG count = 0;
    EXPECT_HR(S_OK, map->GetCount(&count));
    EXPECT_EQ(kThreads * kKeysEach + 1, count);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kKeysEach; i += 37) {
            std::string key = std::to_string(t) + "-" + std::to_string(i);
            EXPECT_EQ(key, ValueOf(map.Get(), key));
        }
}

} // namespace
