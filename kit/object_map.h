// The class table (object map) and CAtlComModule, which serves class objects from it: the
// logic behind a module's DllGetClassObject.
#pragma once

#include "kit/creator.h"
#include "kit/critical_section.h"

#include <atomic>
#include <span>

namespace kit {

struct ClassTableEntry {
    const CLSID *pclsid;
    CreatorFunc *pfnCreateInstance;
    // Makes the class object; null for a class that has none.
    CreatorFunc *pfnGetClassObject;
    // The class object once made, as IUnknown; the table holds its first reference.
    std::atomic<IUnknown *> pCF;
    // The registry script that registers the class; 0 when it has none.
    UINT nRegistryScriptId;
    // The per-class start and stop hook.
    void (*pfnObjectMain)(bool bStarting);
};

// The class-table entry of a class built on CComCoClass.
template <class T>
ClassTableEntry ClassEntry(UINT registryScriptId = 0) noexcept
{
    return {&T::GetObjectCLSID(), &T::CreatorClass::CreateInstance,
            &T::ClassFactoryCreatorClass::CreateInstance, nullptr, registryScriptId, &T::ObjectMain};
}

} // namespace kit

class CAtlComModule {
public:
    // The table outlives the module; its entries' cached class objects are released at Term.
    explicit CAtlComModule(std::span<kit::ClassTableEntry> classTable) noexcept;
    CAtlComModule(const CAtlComModule &) = delete;
    CAtlComModule &operator=(const CAtlComModule &) = delete;
    ~CAtlComModule();

    // The class object of clsid, queried for riid. Made once and cached, however many threads
    // ask at the same time.
    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv) noexcept;

    // Each entry's start (true) or stop (false) hook, in table order.
    void ObjectMain(bool bStarting) noexcept;
    // Releases the cached class objects and the table's lock; a second call does nothing.
    void Term() noexcept;

    std::span<kit::ClassTableEntry> ClassTable() const noexcept { return m_entries; }
    bool IsInitialized() const noexcept { return cbSize != 0; }

    // Non-zero once the table's lock exists; zero marks a failed initialisation.
    UINT cbSize = 0;

private:
    HRESULT CachedClassObject(kit::ClassTableEntry &entry, IUnknown **classObject) noexcept;

    std::span<kit::ClassTableEntry> m_entries;
    kit::CriticalSection m_csObjMap;
};
