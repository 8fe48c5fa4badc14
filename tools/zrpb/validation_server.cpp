/*
 * Loads a copy of the server into the process, registers its class factory with COM and drives
 * installations through the service created from it. Begin opens an installation, InstallModule
 * adds modules to it and End closes it, after which PluginsOf finds what was collected in the
 * module records; Install does all of this for one module. CataloguePlugins and InterfacesOf ask
 * the service instead of the records.
 */
#include "tools/zrpb/validation_server.h"

#include "tools/zrpb/catalogue_reader.h"
#include "tools/zrpb/com_session.h"
#include "tools/zrpb/command_error.h"
#include "tools/zrpb/guid_text.h"
#include "tools/zrpb/module_records_reader.h"
#include "tools/zrpb/tool_paths.h"

#include "kit/bstr.h"
#include "kit/text_conversion.h"

namespace zrpb {

namespace {

using GetClassObjectEntry = HRESULT(STDAPICALLTYPE *)(REFCLSID, REFIID, void **);

} // namespace

ValidationServer::ValidationServer(const kit::WString &server)
    : m_module(LoadLibraryW(server.c_str())), m_catalogue(CatalogueFileOf(server))
{
    if (!m_module.IsValid()) ThrowRefused("cannot load the validation's copy of the server " + kit::ToUtf8(server));
    const auto getClassObject = kit::ModuleExport<GetClassObjectEntry>(m_module.Get(), "DllGetClassObject");
    if (!getClassObject) ThrowRefused("the server " + kit::ToUtf8(server) + " exports no DllGetClassObject");
    kit::ComPtr<IUnknown> factory;
    ThrowIfFailed(getClassObject(CLSID_ZRPBRegistration, IID_IClassFactory, factory.AsOut()),
                  "DllGetClassObject of the server's copy");
    // Has to come before CreateRegistrationService below, whose activation would otherwise not
    // reach the copy. REGCLS_MULTIPLEUSE lets the one registration serve later activations too.
    ThrowIfFailed(CoRegisterClassObject(CLSID_ZRPBRegistration, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &m_cookie),
                  "CoRegisterClassObject");
    m_service = CreateRegistrationService();
}

ValidationServer::~ValidationServer()
{
    // The service is released before its class object is revoked. m_module, the first member
    // declared, is destroyed last, so the library stays loaded while the other members let go of
    // their pointers.
    m_service.Reset();
    if (m_cookie) CoRevokeClassObject(m_cookie);
}

void ValidationServer::Begin()
{
    m_installation = ModuleInstallationOf(m_service);
    ThrowIfFailed(m_installation->BeginInstallation(), "IZRPBModuleInstallation::BeginInstallation");
}

InstallRun ValidationServer::InstallModule(const kit::WString &module)
{
    InstallRun run;
    const kit::BString path(module);
    VARIANT_BOOL written = VARIANT_FALSE;
    // Only a failure of the call itself throws; how the module fared is in outcome and code. The
    // plugins stay empty here, as the records are written at End.
    ThrowIfFailed(m_installation->InstallModule(path.Get(), 0, &run.outcome, &run.code, &written),
                  "IZRPBModuleInstallation::InstallModule");
    return run;
}

void ValidationServer::End()
{
    const kit::ComPtr<IZRPBModuleInstallation> installation = std::move(m_installation);
    // Drops what was read after an earlier installation, so that the next PluginsOf reads the
    // records again.
    m_records.reset();
    ThrowIfFailed(installation->EndInstallation(), "IZRPBModuleInstallation::EndInstallation");
}

std::vector<ModulePlugin> ValidationServer::PluginsOf(const kit::WString &module) const
{
    if (!m_records) m_records = ReadModuleRecordsOf(m_catalogue).records;
    const ModuleRecord *record = m_records->Find(kit::ToUtf8(module));
    // A module without a record gives an empty list, the same as one whose record holds no
    // plugins.
    return record ? record->plugins : std::vector<ModulePlugin>();
}

InstallRun ValidationServer::Install(const kit::WString &module)
{
    Begin();
    InstallRun run = InstallModule(module);
    End();
    run.plugins = PluginsOf(module);
    return run;
}

std::set<std::string> ValidationServer::CataloguePlugins()
{
    std::set<std::string> plugins;
    for (const kit::WString &category : ReadCategories(m_service.Get())) {
        GUID id;
        if (FAILED(ParseGuid(kit::ToUtf8(category), id))) continue;
        for (const PluginRecord &plugin : ReadPlugins(m_service.Get(), id))
            plugins.insert(kit::ToUtf8(plugin.plugin) + " " + kit::ToUtf8(category));
    }
    return plugins;
}

std::vector<std::string> ValidationServer::InterfacesOf(const std::string &plugin, const std::string &category)
{
    // Only the CLSIDs and the one plugin's interfaces are read: each table of a description
    // is an object of the collections to create.
    GUID id, wanted;
    if (FAILED(ParseGuid(category, id)) || FAILED(ParseGuid(plugin, wanted))) return {};
    kit::ComPtr<IZRPBPluginInfoEnumerator> plugins;
    ThrowIfFailed(m_service->EnumeratePlugins(id, &plugins), "IZRPBRegistration::EnumeratePlugins");
    VARIANT_BOOL more = VARIANT_FALSE;
    // A failing MoveNext ends the search just as the end of the list does.
    while (SUCCEEDED(plugins->MoveNext(&more)) && more) {
        kit::ComPtr<IZRPBPluginInfo> info;
        GUID clsid;
        // The conditions run left to right, so info is asked for its CLSID only once it is there.
        // An entry that cannot be read is skipped and the search goes on.
        if (FAILED(plugins->GetCurrent(&info)) || !info || FAILED(info->GetPluginClsid(&clsid)) || !IsEqualGUID(clsid, wanted))
            continue;
        kit::ComPtr<IZRStringList> list;
        ThrowIfFailed(info->GetInterfaces(&list), "IZRPBPluginInfo::GetInterfaces");
        LONG count = 0;
        if (!list || FAILED(list->GetCount(&count))) return {};
        std::vector<std::string> interfaces;
        for (LONG i = 0; i < count; ++i) {
            kit::BString item;
            if (SUCCEEDED(list->GetItem(i, &item))) interfaces.push_back(kit::ToUtf8(item.Text()));
        }
        return interfaces;
    }
    return {};
}

} // namespace zrpb
