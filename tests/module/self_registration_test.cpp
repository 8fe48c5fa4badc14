// Self-registration against HKEY_CLASSES_ROOT: the emulated one on posix, Wine's on win32.
#include "tests/module/module_fixture.h"

namespace moduletest {
namespace {

const WString kAppId = OLESTR("{64469707-C5C1-4152-A914-202DDF392F61}");

class SelfRegistrationTest : public ServerFixture {};

class LongPathSelfRegistrationTest : public ServerFixture {
protected:
    LongPathSelfRegistrationTest() { longFolder = true; }
};

TEST_F(SelfRegistrationTest, RegistersExactlyTheClassAndAppIdValues)
{
    ASSERT_EQ(server.registerServer(), S_OK);
    const struct {
        WString key;
        const OLECHAR *name;
        WString expected;
    } cases[] = {
        {kAppIdKey, nullptr, OLESTR("ZRPluginBase")},
        {kAppIdNameKey, OLESTR("AppID"), kAppId},
        {kClassKey, nullptr, OLESTR("ZRPBRegistration Class")},
        {kClassKey, OLESTR("AppID"), kAppId},
        {kClassKey + OLESTR("\\InprocServer32"), nullptr, modulePath},
        {kClassKey + OLESTR("\\InprocServer32"), OLESTR("ThreadingModel"), OLESTR("Free")},
    };
    for (const auto &c : cases) {
        std::optional<WString> value = ReadValue(c.key, c.name);
        ASSERT_TRUE(value) << Narrow(c.key);
        EXPECT_EQ(Narrow(*value), Narrow(c.expected)) << Narrow(c.key);
    }
    // Nothing else under the class key: no ProgID back-link, no TypeLib, no version key.
    for (const WString &absent : {kClassKey + OLESTR("\\ProgID"), kClassKey + OLESTR("\\TypeLib"),
                                  kClassKey + OLESTR("\\VersionIndependentProgID")})
        EXPECT_FALSE(KeyExists(absent)) << Narrow(absent);
}

#ifndef _WIN32 // Wine loads no module from a path that long without the extended-path prefix.
TEST_F(LongPathSelfRegistrationTest, RegistersAPathLongerThanMaxPathWhole)
{
    ASSERT_GT(modulePath.size(), static_cast<size_t>(MAX_PATH));
    ASSERT_EQ(server.registerServer(), S_OK);
    EXPECT_EQ(ReadValue(kClassKey + OLESTR("\\InprocServer32"), nullptr), modulePath);
}
#endif

// What CLSIDFromProgID needs, and no more: the CLSID of each name and the current version.
TEST_F(SelfRegistrationTest, RegistersTheProgIdsAndUnregistrationRemovesThem)
{
    const WString clsid = OLESTR("{64014770-1173-44c7-bbd9-143b3b4ee552}");
    const WString versioned = OLESTR("ZRPluginBase.Registration.1");
    const WString independent = OLESTR("ZRPluginBase.Registration");
    ASSERT_EQ(server.registerServer(), S_OK);
    const struct {
        WString key;
        WString expected;
    } cases[] = {
        {versioned, OLESTR("ZRPBRegistration Class")},
        {versioned + OLESTR("\\CLSID"), clsid},
        {independent, OLESTR("ZRPBRegistration Class")},
        {independent + OLESTR("\\CLSID"), clsid},
        {independent + OLESTR("\\CurVer"), versioned},
    };
    for (const auto &c : cases) EXPECT_EQ(ReadValue(c.key, nullptr), c.expected) << Narrow(c.key);

    ASSERT_EQ(server.unregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(versioned));
    EXPECT_FALSE(KeyExists(independent));
}

// The catalogue class comes with a script of its own: its class key, with the ProgID back-links
// that scripts' CreateObject does not need but tools show, and its two ProgIDs.
TEST_F(SelfRegistrationTest, RegistersTheCatalogueClassWithItsProgIdsAndRemovesThem)
{
    const WString clsid = OLESTR("{B7D25E94-0C3F-4A61-9F28-E5417A6C3D0B}");
    const WString classKey = WString(OLESTR("CLSID\\")) + clsid;
    const WString versioned = OLESTR("ZRPluginBase.Catalogue.1");
    const WString independent = OLESTR("ZRPluginBase.Catalogue");
    ASSERT_EQ(server.registerServer(), S_OK);
    const struct {
        WString key;
        const OLECHAR *name;
        WString expected;
    } cases[] = {
        {classKey, nullptr, OLESTR("ZRPBCatalogue Class")},
        {classKey, OLESTR("AppID"), kAppId},
        {classKey + OLESTR("\\InprocServer32"), nullptr, modulePath},
        {classKey + OLESTR("\\InprocServer32"), OLESTR("ThreadingModel"), OLESTR("Free")},
        {classKey + OLESTR("\\ProgID"), nullptr, versioned},
        {classKey + OLESTR("\\VersionIndependentProgID"), nullptr, independent},
        {versioned + OLESTR("\\CLSID"), nullptr, clsid},
        {independent + OLESTR("\\CLSID"), nullptr, clsid},
        {independent + OLESTR("\\CurVer"), nullptr, versioned},
    };
    for (const auto &c : cases) EXPECT_EQ(ReadValue(c.key, c.name), c.expected) << Narrow(c.key);

    ASSERT_EQ(server.unregisterServer(), S_OK);
    for (const WString &gone : {classKey, versioned, independent}) EXPECT_FALSE(KeyExists(gone)) << Narrow(gone);
}

TEST_F(SelfRegistrationTest, ReRegistrationReplacesTheClassKeyAndKeepsTheAppId)
{
    ASSERT_EQ(server.registerServer(), S_OK);
    WriteValue(kClassKey, OLESTR("ByHand"), OLESTR("x"));
    WriteValue(kAppIdKey, OLESTR("ByHand"), OLESTR("y"));
    ASSERT_EQ(server.registerServer(), S_OK);
    EXPECT_FALSE(ReadValue(kClassKey, OLESTR("ByHand")));
    EXPECT_EQ(ReadValue(kAppIdKey, OLESTR("ByHand")), WString(OLESTR("y")));
    DeleteTree(kAppIdKey);
}

TEST_F(SelfRegistrationTest, UnregistrationRemovesItsKeysAndKeepsTheRoots)
{
    ASSERT_EQ(server.registerServer(), S_OK);
    ASSERT_EQ(server.unregisterServer(), S_OK);
    for (const WString &gone : {kClassKey, kAppIdKey, kAppIdNameKey}) EXPECT_FALSE(KeyExists(gone)) << Narrow(gone);
    EXPECT_TRUE(KeyExists(OLESTR("CLSID")));
    EXPECT_TRUE(KeyExists(OLESTR("AppID")));
}

TEST_F(SelfRegistrationTest, TheCallersLocaleComesBack)
{
    const LCID german = 0x0407;
    ASSERT_TRUE(SetThreadLocale(german));
    EXPECT_EQ(server.registerServer(), S_OK);
    EXPECT_EQ(GetThreadLocale(), german);
    EXPECT_EQ(server.unregisterServer(), S_OK);
    EXPECT_EQ(GetThreadLocale(), german);
    SetThreadLocale(GetUserDefaultLCID());
}

} // namespace
} // namespace moduletest
