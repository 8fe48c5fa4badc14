#include "registration/plugin_registration.h"

#include "kit/com_boundary.h"

#include <boost/make_shared.hpp>

kit::InterfaceTable CZRPBPluginRegistration::InterfaceTable() noexcept
{
    // Late-bound callers reach the reading face; the writing face exists only on objects
    // opened for writing.
    static const kit::InterfaceEntry entries[] = {
        kit::Serve<CZRPBPluginRegistration, IZRPBPluginInfo>(IID_IZRPBPluginInfo),
        kit::Serve<CZRPBPluginRegistration, IZRPBPluginInfo>(IID_IDispatch),
        kit::ServeIf<CZRPBPluginRegistration, IZRPBPluginRegistration, &CZRPBPluginRegistration::IsWritable>(
            IID_IZRPBPluginRegistration),
        kit::Serve<CZRPBPluginRegistration, ISupportErrorInfo>(IID_ISupportErrorInfo),
    };
    return entries;
}

const PluginRecord &CZRPBPluginRegistration::Record() const noexcept
{
    static const PluginRecord empty;
    return m_record ? *m_record : empty;
}

PluginRecord &CZRPBPluginRegistration::OwnRecord()
{
    // Only a writable object changes its record, and a loaded one owns it already.
    if (!m_ownRecord) {
        m_ownRecord = boost::make_shared<PluginRecord>(Record());
        m_record = m_ownRecord;
    }
    return *m_ownRecord;
}

HRESULT CZRPBPluginRegistration::LoadFromKey(REFCLSID plugin, REFGUID category, bool readOnly, CXmlRegistry &key)
{
    ObjectLock lock(this);
    return kit::ComBoundary([&]() -> HRESULT {
        auto record = boost::make_shared<PluginRecord>();
        record->plugin = plugin;
        record->category = category;
        DecodePluginRecord(key, *record);
        m_readOnly = readOnly;
        m_ownRecord = record;
        m_record = std::move(record);
        return S_OK;
    });
}

void CZRPBPluginRegistration::ShowRecord(boost::shared_ptr<const PluginRecord> record) noexcept
{
    ObjectLock lock(this);
    m_readOnly = true;
    m_ownRecord.reset();
    m_record = std::move(record);
}
