#include "install/module_changes.h"

#include "store/xml_parser.h"
#include "store/xml_printer.h"

#include <cstdlib>

namespace install {

namespace {

void PutField(std::string &out, std::string_view field)
{
    out += std::to_string(field.size());
    out += ':';
    out += field;
    out += ',';
}

// The next field of bytes from at, or false at the end or for a malformed one.
bool TakeField(std::string_view bytes, size_t &at, std::string_view &field)
{
    const size_t colon = bytes.find(':', at);
    if (colon == std::string_view::npos || colon == at || colon - at > 10) return false;
    size_t length = 0;
    for (size_t i = at; i < colon; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') return false;
        length = length * 10 + static_cast<size_t>(bytes[i] - '0');
    }
    if (length > bytes.size() - colon - 1 || colon + 1 + length >= bytes.size() || bytes[colon + 1 + length] != ',')
        return false;
    field = bytes.substr(colon + 1, length);
    at = colon + 2 + length;
    return true;
}

std::string PrintedKey(const TiXmlElement &key)
{
    TiXmlDocument document;
    document.InsertEndChild(key);
    return PrintXmlDocument(document, false);
}

bool ParsedKey(std::string_view text, boost::shared_ptr<const TiXmlElement> &key)
{
    TiXmlDocument document;
    if (!ParseXmlDocument(std::string(text), document) || !document.RootElement()) return false;
    key.reset(document.RootElement()->Clone()->ToElement());
    return key != nullptr;
}

} // namespace

std::string PrintModuleChanges(const ModuleChanges &changes)
{
    std::string out;
    for (const CCatalogueOperation &operation : changes.operations) {
        if (operation.Path().size() != 2) continue;
        const TiXmlElement *key = operation.ReplacingKey();
        if (!operation.IsRemoval() && !key) continue;
        PutField(out, operation.IsRemoval() ? "remove" : "replace");
        PutField(out, operation.Path()[0]);
        PutField(out, operation.Path()[1]);
        if (key) PutField(out, PrintedKey(*key));
    }
    ModuleRecords one;
    one.modules.push_back(changes.record);
    PutField(out, "record");
    PutField(out, PrintModuleRecords(one));
    return out;
}

namespace {

bool ParseInto(std::string_view bytes, ModuleChanges &changes)
{
    bool recorded = false;
    for (size_t at = 0; at < bytes.size();) {
        std::string_view kind, category, plugin, text;
        if (!TakeField(bytes, at, kind)) return false;
        if (kind == "record") {
            ModuleRecords records;
            size_t line = 0;
            if (recorded || !TakeField(bytes, at, text) || !ParseModuleRecords(text, records, line) ||
                records.modules.size() != 1)
                return false;
            changes.record = std::move(records.modules.front());
            recorded = true;
            continue;
        }
        if (!TakeField(bytes, at, category) || !TakeField(bytes, at, plugin)) return false;
        KeyPath path{std::string(category), std::string(plugin)};
        if (kind == "remove") {
            changes.operations.push_back(CCatalogueOperation::Remove(std::move(path)));
        } else if (kind == "replace") {
            boost::shared_ptr<const TiXmlElement> key;
            if (!TakeField(bytes, at, text) || !ParsedKey(text, key)) return false;
            changes.operations.push_back(CCatalogueOperation::Replace(std::move(path), std::move(key)));
        } else {
            return false;
        }
    }
    return recorded;
}

} // namespace

bool ParseModuleChanges(std::string_view bytes, ModuleChanges &changes)
{
    changes = ModuleChanges();
    if (ParseInto(bytes, changes)) return true;
    changes = ModuleChanges();
    return false;
}

} // namespace install
