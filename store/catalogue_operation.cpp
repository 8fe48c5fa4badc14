#include "store/catalogue_operation.h"

#include "kit/com_boundary.h"

#include <boost/make_shared.hpp>

CCatalogueOperation CCatalogueOperation::Describe(KeyPath path, Describer describe)
{
    CCatalogueOperation operation(Kind::Describe, std::move(path));
    operation.m_describe = std::move(describe);
    return operation;
}

CCatalogueOperation CCatalogueOperation::Replace(KeyPath path, boost::shared_ptr<const TiXmlElement> key)
{
    CCatalogueOperation operation(Kind::Replace, std::move(path));
    operation.m_key = std::move(key);
    return operation;
}

CCatalogueOperation CCatalogueOperation::Remove(KeyPath path) { return CCatalogueOperation(Kind::Remove, std::move(path)); }

HRESULT CCatalogueOperation::OpenParent(CXmlRegistry &root, const KeyPath &path, CXmlRegistry &parent)
{
    parent = root;
    for (size_t level = 0; level + 1 < path.size(); ++level) ZRPB_RETURN_IF_FAILED(parent.OpenKey(path[level], parent));
    return S_OK;
}

CXmlRegistry CCatalogueOperation::CopyOfPluginKey(const CXmlRegistry &from, const KeyPath &path)
{
    auto document = boost::make_shared<CXmlDocument>(kit::WString(), CatalogueBytes());
    CXmlRegistry root(document, EnsureRootElement(document->Xml()), nullptr, std::string());
    CXmlRegistry category, key;
    root.OpenKey(path[0], category);
    CXmlRegistry fromCategory, present;
    if (from.FindKey(path[0], fromCategory) == S_OK && fromCategory.FindKey(path[1], present) == S_OK)
        category.PutSubKey(path[1], *present.Element());
    category.OpenKey(path[1], key);
    return key;
}

HRESULT CCatalogueOperation::Apply(CXmlRegistry &root) const
{
    if (m_kind == Kind::Describe) {
        CXmlRegistry key = root;
        for (const std::string &name : m_path) ZRPB_RETURN_IF_FAILED(key.OpenKey(name, key));
        return m_describe(key);
    }
    if (m_path.empty()) return E_INVALIDARG;
    CXmlRegistry parent;
    ZRPB_RETURN_IF_FAILED(OpenParent(root, m_path, parent));
    if (m_kind == Kind::Remove) return parent.DeleteSubKey(m_path.back());
    return parent.PutSubKey(m_path.back(), *m_key);
}
