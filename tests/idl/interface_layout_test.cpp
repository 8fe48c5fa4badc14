// Pins the calling contract of the generated interfaces: every method's slot, every
// identifier, and each interface's base.
#include <windows.h>

#include "ZRPluginBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

namespace {

// Under the Itanium C++ ABI, which g++ uses on both builds, a pointer to a virtual member
// function holds 1 plus the function's offset in the vtable, in bytes.
template <class Member>
long SlotOf(Member member)
{
    struct Representation {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } rep;
    static_assert(sizeof(Member) == sizeof(Representation));
    std::memcpy(&rep, &member, sizeof rep);
    EXPECT_EQ(rep.pointer & 1u, 1u) << "not a virtual member";
    EXPECT_EQ(rep.adjustment, 0);
    return static_cast<long>((rep.pointer - 1) / sizeof(void *));
}

struct SlotCase {
    const char *method;
    long expected;
    long actual;
};

#define SLOT(Interface, Method, slot) {#Interface "::" #Method, slot, SlotOf(&Interface::Method)}

TEST(InterfaceLayout, EveryMethodSitsInItsSlot)
{
    const SlotCase cases[] = {
        SLOT(IZRPBRegistration, AddRef, 1),
        SLOT(IZRPBRegistration, Release, 2),
        SLOT(IZRPBRegistration, GetTypeInfoCount, 3),
        SLOT(IZRPBRegistration, Invoke, 6),
        SLOT(IZRPBRegistration, CreatePluginRegistration, 7),
        SLOT(IZRPBRegistration, CreatePluginRegistrationStr, 8),
        SLOT(IZRPBRegistration, RemovePluginRegistration, 9),
        SLOT(IZRPBRegistration, RemovePluginRegistrationStr, 10),
        SLOT(IZRPBRegistration, GetPluginInfo, 11),
        SLOT(IZRPBRegistration, GetPluginInfoStr, 12),
        SLOT(IZRPBRegistration, Reserved, 13),
        SLOT(IZRPBRegistration, EnumeratePlugins, 14),
        SLOT(IZRPBRegistration, EnumeratePluginsStr, 15),

        SLOT(IZRPBInstallationHelper, InstallPlugins, 3),
        SLOT(IZRPBInstallationHelperEx, InstallPlugins, 3),
        SLOT(IZRPBInstallationHelperEx, InstallPluginsEx, 4),

        SLOT(IZRPBModuleInstallation, BeginInstallation, 3),
        SLOT(IZRPBModuleInstallation, InstallModule, 4),
        SLOT(IZRPBModuleInstallation, EndInstallation, 5),
        SLOT(IZRPBModuleInstallation, RecordModuleOutcome, 6),
        SLOT(IZRPBModuleInstallation, ForgetModule, 7),
        SLOT(IZRPBModuleInstallation2, ForgetModule, 7),
        SLOT(IZRPBModuleInstallation2, RecordModuleOutcomeWithReason, 8),
        SLOT(IZRPBModuleInstallation2, ForgetModulePlugin, 9),
        SLOT(IZRPBModuleHandOver, RunModule, 3),
        SLOT(IZRPBModuleHandOver, ApplyModuleChanges, 4),

        SLOT(IZRPBPluginRegistration, SetCompany, 7),
        SLOT(IZRPBPluginRegistration, SetProduct, 8),
        SLOT(IZRPBPluginRegistration, SetCopyright, 9),
        SLOT(IZRPBPluginRegistration, SetVersion, 10),
        SLOT(IZRPBPluginRegistration, SetVisibleName, 11),
        SLOT(IZRPBPluginRegistration, SetDescription, 12),
        SLOT(IZRPBPluginRegistration, AddInterface, 13),
        SLOT(IZRPBPluginRegistration, AddInterfaceStr, 14),
        SLOT(IZRPBPluginRegistration, ClearInterfaces, 15),
        SLOT(IZRPBPluginRegistration, SetProperty, 16),
        SLOT(IZRPBPluginRegistration, RemoveProperty, 17),
        SLOT(IZRPBPluginRegistration, Commit, 18),

        SLOT(IZRPBPluginInfo, GetPluginClsid, 7),
        SLOT(IZRPBPluginInfo, GetPluginClsidStr, 8),
        SLOT(IZRPBPluginInfo, GetCategory, 9),
        SLOT(IZRPBPluginInfo, GetCategoryStr, 10),
        SLOT(IZRPBPluginInfo, GetProduct, 11),
        SLOT(IZRPBPluginInfo, GetVersion, 12),
        SLOT(IZRPBPluginInfo, GetCopyright, 13),
        SLOT(IZRPBPluginInfo, GetCompany, 14),
        SLOT(IZRPBPluginInfo, GetProperties, 15),
        SLOT(IZRPBPluginInfo, GetDescriptions, 16),
        SLOT(IZRPBPluginInfo, GetVisibleNames, 17),
        SLOT(IZRPBPluginInfo, GetVisibleName, 18),
        SLOT(IZRPBPluginInfo, GetDescription, 19),
        SLOT(IZRPBPluginInfo, GetInterfaces, 20),
        SLOT(IZRPBPluginInfo, GetSortOrder, 21),

        SLOT(IZRPBPluginInfoEnumerator, MoveNext, 7),
        SLOT(IZRPBPluginInfoEnumerator, GetCurrent, 8),

        SLOT(IZRStringMap, GetCount, 3),
        SLOT(IZRStringMap, GetKey, 4),
        SLOT(IZRStringMap, GetValue, 5),
        SLOT(IZRStringMapBuilder, Add, 6),
        SLOT(IZRStringList, GetCount, 3),
        SLOT(IZRStringList, GetItem, 4),
        SLOT(IZRStringListBuilder, GetCount, 7),
        SLOT(IZRStringListBuilder, Add, 8),
        SLOT(IZRStringListBuilder, Insert, 9),
        SLOT(IZRStringListBuilder, Remove, 10),
        SLOT(IZRStringListBuilder, GetList, 11),
    };
    for (const SlotCase &c : cases) EXPECT_EQ(c.actual, c.expected) << c.method;
}

TEST(InterfaceLayout, BasesAreAsPublished)
{
    static_assert(std::is_base_of_v<IDispatch, IZRPBRegistration>);
    static_assert(std::is_base_of_v<IDispatch, IZRPBPluginRegistration>);
    static_assert(std::is_base_of_v<IDispatch, IZRPBPluginInfo>);
    static_assert(std::is_base_of_v<IDispatch, IZRPBPluginInfoEnumerator>);
    static_assert(std::is_base_of_v<IDispatch, IZRStringListBuilder>);
    static_assert(!std::is_base_of_v<IDispatch, IZRPBInstallationHelper>);
    static_assert(std::is_base_of_v<IZRPBInstallationHelper, IZRPBInstallationHelperEx>);
    static_assert(!std::is_base_of_v<IDispatch, IZRStringMap>);
    static_assert(std::is_base_of_v<IZRStringMap, IZRStringMapBuilder>);
    static_assert(!std::is_base_of_v<IDispatch, IZRStringList>);
    // A dual interface adds nothing to the object but its table pointer.
    EXPECT_EQ(sizeof(IZRPBRegistration), sizeof(void *));
}

std::string Text(REFGUID guid)
{
    OLECHAR buffer[40] = {};
    EXPECT_EQ(StringFromGUID2(guid, buffer, 40), 39);
    return std::string(buffer, buffer + 38);
}

TEST(InterfaceLayout, IdentifiersAreAsPublished)
{
    const struct {
        const GUID &id;
        const char *text;
    } cases[] = {
        {LIBID_ZRPluginBaseLib, "{BD7F0F4C-A14E-40FE-82C3-DD3E26A8B42B}"},
        {CLSID_ZRPBRegistration, "{64014770-1173-44C7-BBD9-143B3B4EE552}"},
        {IID_IZRPBRegistration, "{E15561B8-69C4-43EE-9150-E950D8C1EFB8}"},
        {IID_IZRPBInstallationHelper, "{61B9AC6F-1FDA-4D85-B8E5-BD5E130E87DE}"},
        {IID_IZRPBInstallationHelperEx, "{557498BB-E052-4B6A-963E-AF101E40D1AC}"},
        {IID_IZRPBModuleInstallation, "{88634B95-78A5-4538-A7E8-4A25BBDD4342}"},
        {IID_IZRPBModuleInstallation2, "{50FF9E73-14B4-4F41-9951-C992B32578E1}"},
        {IID_IZRPBModuleHandOver, "{6F821705-8C4D-42E8-8AEC-A9811B6DCA23}"},
        {IID_IZRPBPluginRegistration, "{6D702AEB-2CC7-4B4D-871A-E87BC8E7E2B6}"},
        {IID_IZRPBPluginInfo, "{153F207A-D57C-4DCA-8CA8-111FB5097879}"},
        {IID_IZRPBPluginInfoEnumerator, "{A46E8D4E-DC86-4D5F-94AC-006D248DCCBE}"},
        {CLSID_ZRStringMap, "{C0275218-F46E-4597-9A6B-9C3BD0755628}"},
        {IID_IZRStringMapBuilder, "{69E8B5A0-7072-4108-98AA-48CB86E9376F}"},
        {IID_IZRStringMap, "{A148C163-C11F-41A2-B7EA-295FB7528FCA}"},
        {CLSID_ZRStringList, "{8FA621A8-EC44-40FB-A37F-9DCFCAEF2A64}"},
        {IID_IZRStringListBuilder, "{84DCE33E-7598-44D5-982B-7E13479591C3}"},
        {IID_IZRStringList, "{FE0591A1-C74C-4FBF-AEC4-6FDACB954CA1}"},
    };
    for (const auto &c : cases) EXPECT_EQ(Text(c.id), c.text);
}

} // namespace
