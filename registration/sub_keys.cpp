#include "registration/sub_keys.h"

#include "store/string_manager.h"

#include <tinyxml.h>

#include <string>
#include <unordered_map>

namespace {

// The container and element names and the name attribute of the catalogue's layout.
const char KeysElement[] = "Keys";
const char KeyElement[] = "Key";
const char IdAttribute[] = "Id";

// A key without a name is the key of the empty name.
std::string IdOf(const TiXmlElement &key)
{
    const char *id = key.Attribute(IdAttribute);
    return id ? std::string(id) : std::string();
}

} // namespace

std::vector<SubKey> ListSubKeys(const CXmlRegistry &parent)
{
    std::vector<SubKey> subKeys;
    TiXmlElement *element = parent.Element();
    if (!element) return subKeys;
    // Only the first container counts, as everywhere in the store.
    TiXmlElement *keys = element->FirstChildElement(KeysElement);
    if (!keys) return subKeys;

    std::unordered_map<std::string, TiXmlElement *> firstOfName;
    for (TiXmlElement *key = keys->FirstChildElement(KeyElement); key; key = key->NextSiblingElement(KeyElement)) {
        std::string id = IdOf(*key);
        TiXmlElement *first = firstOfName.try_emplace(id, key).first->second;
        CUtf8StringManager name(id.c_str());
        subKeys.push_back({kit::WString(name.GetUtf16()), CXmlRegistry(parent.GetDocument(), first, element, id)});
    }
    return subKeys;
}
