#include "store/catalogue_version.h"

#include "store/byte_order_mark.h"
#include "store/catalogue_layout.h"
#include "store/xml_parser.h"
#include "store/xml_well_formedness.h"

#include <utility>

CatalogueSource LoadCatalogueTree(const CatalogueBytes &read, TiXmlDocument &tree)
{
    CatalogueSource source;
    source.read.status = read.status;
    if (read.status != S_OK || !read.bytes) return source;
    source.read.bytes = read.bytes;
    source.byteOrderMark = StartsWithByteOrderMark(*read.bytes);
    // Nothing asks the module's trees for rows and columns; counting them is a quarter of the
    // library's parse.
    tree.SetTabSize(0);
    source.malformed = !ParseXmlDocument(*read.bytes, tree);
    // What the library reads beyond XML is not kept: the rewrite must be well-formed, and the
    // original is kept beside it (".bad") as for any malformed file.
    if (DropWhatIsNotWellFormed(tree, source.byteOrderMark)) source.malformed = true;
    return source;
}

void CopyTree(const TiXmlNode &from, TiXmlNode &to)
{
    for (const TiXmlNode *child = from.FirstChild(); child; child = child->NextSibling()) {
        std::unique_ptr<TiXmlNode> copy;
        if (const TiXmlElement *element = child->ToElement()) {
            auto made = std::make_unique<TiXmlElement>(element->Value());
            for (const TiXmlAttribute *a = element->FirstAttribute(); a; a = a->Next())
                made->SetAttribute(a->Name(), a->Value());
            CopyTree(*element, *made);
            copy = std::move(made);
        } else if (const TiXmlText *text = child->ToText()) {
            auto made = std::make_unique<TiXmlText>(text->Value());
            made->SetCDATA(text->CDATA());
            copy = std::move(made);
        } else if (const TiXmlComment *comment = child->ToComment()) {
            copy = std::make_unique<TiXmlComment>(comment->Value());
        } else if (const TiXmlDeclaration *declaration = child->ToDeclaration()) {
            copy = std::make_unique<TiXmlDeclaration>(declaration->Version(), declaration->Encoding(),
                                                     declaration->Standalone());
        } else if (child->ToUnknown()) {
            auto made = std::make_unique<TiXmlUnknown>();
            made->SetValue(child->Value());
            copy = std::move(made);
        } else {
            continue;
        }
        to.LinkEndChild(copy.release());
    }
}

TiXmlElement *EnsureRootElement(TiXmlDocument &tree)
{
    TiXmlElement *root = tree.RootElement();
    if (!root) root = tree.InsertEndChild(TiXmlElement(layout::kRootElement))->ToElement();
    return root;
}

CCatalogueVersion::CCatalogueVersion(kit::WString path, const CatalogueBytes &read)
    : m_path(std::move(path)), m_tree(std::make_unique<TiXmlDocument>())
{
    m_source = LoadCatalogueTree(read, *m_tree);
}

CCatalogueVersion::CCatalogueVersion(kit::WString path, CatalogueSource source, std::unique_ptr<TiXmlDocument> tree) noexcept
    : m_path(std::move(path)), m_source(std::move(source)), m_tree(std::move(tree))
{
}

TiXmlDocument &CCatalogueVersion::TreeOfUnreadVersion(const std::type_index *kept)
{
    if (kept)
        m_forms.ForgetAllBut(*kept);
    else
        m_forms.Clear();
    return *m_tree;
}
