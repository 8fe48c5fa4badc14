// CAtlDllModuleT: the module object of an in-process server. It owns the module's class
// table and gives the exported entry points their logic: DllGetClassObject, DllCanUnloadNow
// and the DLL entry point's refusal to load after a failed initialisation.
//
// T supplies its class table as a static function, the table living for the whole process:
//
//     static std::span<kit::ClassTableEntry> GetObjectMap()
//     {
//         static kit::ClassTableEntry entries[] = {kit::ClassEntry<CZRPBRegistration>(102)};
//         return entries;
//     }
//
// A module that registers itself supplies UpdateRegistryFromScript(id, registering), which runs
// one registry script of the module; RegisterServer then runs those of the class table.
#pragma once

#include "kit/atl_module.h"
#include "kit/base_module.h"
#include "kit/object_map.h"

template <class T>
class CAtlDllModuleT : public CAtlModuleT<T> {
public:
    CAtlDllModuleT() noexcept : m_comModule(T::GetObjectMap())
    {
        if (this->IsInitialized() && m_comModule.IsInitialized()) m_comModule.ObjectMain(true);
    }
    ~CAtlDllModuleT()
    {
        if (this->IsInitialized() && m_comModule.IsInitialized()) m_comModule.ObjectMain(false);
        // The module's own clean-ups go first, while the class objects still exist.
        this->Term();
        m_comModule.Term();
    }

    // A module without creatable classes.
    static std::span<kit::ClassTableEntry> GetObjectMap() noexcept { return {}; }

    HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv) noexcept
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!this->IsInitialized()) return E_UNEXPECTED;
        return m_comModule.GetClassObject(rclsid, riid, ppv);
    }

    HRESULT DllCanUnloadNow() noexcept { return this->GetLockCount() == 0 ? S_OK : S_FALSE; }

    // The DLL entry point's answer: at process attach FALSE
    // when a kit part of the module failed to initialise, so that the load fails; otherwise
    // TRUE. The module instance is recorded at attach.
    BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) noexcept
    {
        if (reason != DLL_PROCESS_ATTACH) return TRUE;
        if (CAtlBaseModule::m_bInitFailed) return FALSE;
        AtlBaseModule().SetModuleInstance(instance);
        return TRUE;
    }

    // Runs the registry script of every class that has one: in table order when registering,
    // in reverse when unregistering, so that what was written last goes first. The first
    // failure ends the run and is returned.
    HRESULT RegisterServer(bool registering) noexcept
    {
        if (!this->IsInitialized() || !m_comModule.IsInitialized()) return E_UNEXPECTED;
        std::span<kit::ClassTableEntry> table = m_comModule.ClassTable();
        for (size_t i = 0; i < table.size(); ++i) {
            const kit::ClassTableEntry &entry = table[registering ? i : table.size() - 1 - i];
            if (entry.nRegistryScriptId == 0) continue;
            HRESULT hr = static_cast<T *>(this)->UpdateRegistryFromScript(entry.nRegistryScriptId, registering);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }

private:
    CAtlComModule m_comModule;
};
