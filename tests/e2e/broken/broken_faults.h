// The faults of the broken test modules, their classes and the interfaces of their plugin.
#pragma once

#include <zrpb/guid.h>

#include <unknwn.h>

namespace broken {

enum class Fault {
    EntryWithoutClassObject = 1, // a class entry naming the module, no DllGetClassObject
    ServedWithoutEntry,          // DllGetClassObject serves the plugin, no class entry
    PointerWithFailure,          // CreateInstance fails and hands out a pointer
    UnknownClassServed,          // DllGetClassObject answers S_OK for any CLSID
    SplitIdentity,               // the second interface gives another IUnknown
    ListedNotAnswered,           // a listed interface is not answered
    LeakedObject,                // CreateInstance keeps a reference: DllCanUnloadNow stays S_FALSE
    UnloadWhileAlive,            // DllCanUnloadNow says S_OK while an object lives
    EntryNamesOtherFile,         // the class entry names another file
    NoThreadingModel,            // the class entry has no ThreadingModel
    NewClassEachInstall,         // every DllInstall(TRUE) registers a new CLSID
    UninstallLeavesPlugin,       // DllInstall(FALSE) leaves its plugin
};

inline constexpr GUID CATID_Broken = zrpb::MakeGuid("{6B1F3E20-8C4D-4A57-B2E9-1D0C7F5A3E64}");
inline constexpr CLSID ClassBase = zrpb::MakeGuid("{B0000000-4E2A-4C61-9B7D-3F5E8A1C2D90}");

constexpr CLSID ClassOf(Fault fault)
{
    CLSID clsid = ClassBase;
    clsid.Data1 += static_cast<unsigned>(fault);
    return clsid;
}

inline constexpr IID IID_IProbeA = zrpb::MakeGuid("{0F7D2A6B-3C1E-4B8F-A5D4-6E2B9C0F1A37}");
inline constexpr IID IID_IProbeB = zrpb::MakeGuid("{0F7D2A6B-3C1E-4B8F-A5D4-6E2B9C0F1A38}");

struct IProbeA : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE A() = 0;
};
struct IProbeB : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE B() = 0;
};

} // namespace broken
