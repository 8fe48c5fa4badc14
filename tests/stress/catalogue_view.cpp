#include "catalogue_view.h"

#include "kit/text_conversion.h"
#include "store/catalogue_file.h"
#include "store/xml_parser.h"

#include <algorithm>
#include <cstring>

namespace service_harness {

namespace {

const TiXmlElement *KeyNamed(const TiXmlElement *parent, const std::string &id)
{
    const TiXmlElement *keys = parent ? parent->FirstChildElement("Keys") : nullptr;
    for (const TiXmlElement *key = keys ? keys->FirstChildElement("Key") : nullptr; key;
         key = key->NextSiblingElement("Key")) {
        const char *name = key->Attribute("Id");
        if (name && id == name) return key;
    }
    return nullptr;
}

std::string ValueOf(const TiXmlElement *key, const char *name)
{
    const TiXmlElement *values = key->FirstChildElement("Values");
    for (const TiXmlElement *value = values ? values->FirstChildElement("Value") : nullptr; value;
         value = value->NextSiblingElement("Value")) {
        const char *id = value->Attribute("Id");
        if (id && std::strcmp(id, name) == 0) {
            const char *content = value->Attribute("Content");
            return content ? content : "";
        }
    }
    return {};
}

bool ParseHex(const std::string &text, size_t from, size_t count, uint64_t &out)
{
    out = 0;
    for (size_t i = from; i < from + count; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        out = out * 16 + static_cast<uint64_t>(digit);
    }
    return true;
}

} // namespace

std::optional<std::vector<PluginEntry>> CategoryPlugins(const std::string &bytes, const GUID &category)
{
    TiXmlDocument document;
    if (!ParseXmlDocument(bytes, document)) return std::nullopt;
    const TiXmlElement *root = document.FirstChildElement();
    if (!root) return std::nullopt;
    std::vector<PluginEntry> plugins;
    const TiXmlElement *categoryKey = KeyNamed(root, GuidText(category));
    const TiXmlElement *keys = categoryKey ? categoryKey->FirstChildElement("Keys") : nullptr;
    for (const TiXmlElement *key = keys ? keys->FirstChildElement("Key") : nullptr; key;
         key = key->NextSiblingElement("Key")) {
        const char *id = key->Attribute("Id");
        plugins.push_back({id ? id : "", ValueOf(key, "Product")});
    }
    return plugins;
}

std::string CatalogueFileBytes(const std::string &path)
{
    const CatalogueBytes read = ReadCatalogueFile(kit::FromUtf8(path));
    return read.status == S_OK && read.bytes ? *read.bytes : std::string();
}

std::map<uint32_t, std::vector<uint64_t>> NumberedIds(const std::vector<PluginEntry> &plugins)
{
    std::map<uint32_t, std::vector<uint64_t>> ids;
    for (const PluginEntry &plugin : plugins) {
        uint64_t high = 0, low = 0;
        // {AAAAAAAA-0000-4000-8000-BBBBBBBBBBBB}
        const std::string &t = plugin.id;
        const bool numbered = t.size() == 38 && t.compare(9, 15, "-0000-4000-8000") == 0 && ParseHex(t, 1, 8, high) &&
                              ParseHex(t, 25, 12, low);
        if (numbered)
            ids[static_cast<uint32_t>(high)].push_back(low);
        else
            ids[0xFFFFFFFFu].push_back(0);
    }
    return ids;
}

std::string ChurnViolation(const std::map<uint32_t, std::vector<uint64_t>> &ids)
{
    for (const auto &[writer, present] : ids) {
        std::vector<uint64_t> sorted = present;
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
            return "writer " + std::to_string(writer) + " has an entry twice";
        const uint64_t m = sorted.back();
        if (m > 0 && !std::binary_search(sorted.begin(), sorted.end(), m - 1))
            return "writer " + std::to_string(writer) + " lost entry " + std::to_string(m - 1) + " (has " +
                   std::to_string(m) + ")";
        if (m >= 3 && sorted.front() <= m - 3)
            return "writer " + std::to_string(writer) + " has removed entry " + std::to_string(sorted.front()) +
                   " back (has " + std::to_string(m) + ")";
    }
    return {};
}

} // namespace service_harness
