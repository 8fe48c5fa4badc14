#include "tools/zrpb/catalogue_keys.h"

#include "store/xml_parser.h"

#include <tinyxml.h>

namespace zrpb {

namespace {

// The "Key" children of an element's first "Keys", with their Ids.
template <class Visit>
void SubKeys(const TiXmlElement *element, Visit &&visit)
{
    const TiXmlElement *keys = element ? element->FirstChildElement("Keys") : nullptr;
    for (const TiXmlElement *key = keys ? keys->FirstChildElement("Key") : nullptr; key;
         key = key->NextSiblingElement("Key")) {
        const char *id = key->Attribute("Id");
        visit(*key, std::string(id ? id : ""));
    }
}

} // namespace

std::vector<ModulePlugin> CataloguePluginKeys(const std::string &bytes)
{
    TiXmlDocument document;
    (void)ParseXmlDocument(bytes, document);
    std::vector<ModulePlugin> keys;
    SubKeys(document.RootElement(), [&](const TiXmlElement &category, const std::string &categoryId) {
        SubKeys(&category, [&](const TiXmlElement &, const std::string &pluginId) { keys.push_back({pluginId, categoryId}); });
    });
    return keys;
}

} // namespace zrpb
