#include "probe_object.h"

// {5C0F1A52-8E3B-4D07-9A6E-2B41C7D3E901}
const CLSID CLSID_KitProbe = {0x5c0f1a52, 0x8e3b, 0x4d07, {0x9a, 0x6e, 0x2b, 0x41, 0xc7, 0xd3, 0xe9, 0x01}};
// {0B7E6C2D-41F5-4A8B-B3C9-7D52E1F04A66}
const GUID LIBID_KitUnregistered = {0x0b7e6c2d, 0x41f5, 0x4a8b, {0xb3, 0xc9, 0x7d, 0x52, 0xe1, 0xf0, 0x4a, 0x66}};

ProbeEvents &Probes()
{
    static ProbeEvents events;
    return events;
}

kit::InterfaceTable CProbe::InterfaceTable()
{
    static const kit::InterfaceEntry entries[] = {
        kit::Serve<CProbe, IZRPBPluginInfoEnumerator>(IID_IZRPBPluginInfoEnumerator),
        kit::Serve<CProbe, IZRPBPluginInfoEnumerator>(IID_IDispatch),
        kit::ServeIf<CProbe, IZRPBInstallationHelperEx, &CProbe::ServesHelper>(IID_IZRPBInstallationHelper),
        kit::ServeIf<CProbe, IZRPBInstallationHelperEx, &CProbe::ServesHelper>(IID_IZRPBInstallationHelperEx),
    };
    return entries;
}

HRESULT CProbe::FinalConstruct() noexcept
{
    ++Probes().finalConstructs;
    return Probes().finalConstructResult.load();
}

void CProbe::FinalRelease() noexcept
{
    ++Probes().finalReleases;
    if (Probes().touchInFinalRelease) {
        auto *self = static_cast<IZRPBPluginInfoEnumerator *>(this);
        self->AddRef();
        self->Release();
    }
}

HRESULT CProbe::MoveNext(VARIANT_BOOL *more)
{
    if (!more) return E_POINTER;
    ++Probes().moveNextCalls;
    *more = VARIANT_TRUE;
    return S_OK;
}

HRESULT CProbe::GetCurrent(IZRPBPluginInfo **current)
{
    if (!current) return E_POINTER;
    return E_FAIL;
}

HRESULT CProbe::InstallPlugins(BSTR, BSTR, VARIANT_BOOL) { return S_OK; }

HRESULT CProbe::InstallPluginsEx(BSTR, BSTR, VARIANT_BOOL, LONG) { return S_FALSE; }

kit::InterfaceTable CUnregisteredDispatch::InterfaceTable()
{
    static const kit::InterfaceEntry entries[] = {
        kit::Serve<CUnregisteredDispatch, IZRPBPluginInfoEnumerator>(IID_IZRPBPluginInfoEnumerator),
        kit::Serve<CUnregisteredDispatch, IZRPBPluginInfoEnumerator>(IID_IDispatch),
    };
    return entries;
}

HRESULT CUnregisteredDispatch::MoveNext(VARIANT_BOOL *more)
{
    if (!more) return E_POINTER;
    *more = VARIANT_FALSE;
    return S_OK;
}

HRESULT CUnregisteredDispatch::GetCurrent(IZRPBPluginInfo **current)
{
    if (!current) return E_POINTER;
    return E_FAIL;
}
