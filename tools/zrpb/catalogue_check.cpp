#include "tools/zrpb/catalogue_check.h"

#include "store/catalogue_layout.h"
#include "store/sort_order_text.h"
#include "store/xml_characters.h"
#include "store/xml_parser.h"

#include "tools/zrpb/guid_text.h"

#include <tinyxml.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

namespace zrpb {

namespace {

// What a key is, by its depth and name in the layout.
enum class Level {
    Root,
    Category,
    Plugin,
    Table,      // "Visible Names", "Descriptions", "Properties": texts by a case-folded key
    Interfaces, // value names are interface GUIDs
};

const char *const PluginTexts[] = {layout::CompanyUtf8, layout::ProductUtf8, layout::CopyrightUtf8,
                                   layout::VersionUtf8};

struct SubKey {
    const char *name;
    Level level;
};
const SubKey PluginSubKeys[] = {
    {layout::VisibleNamesUtf8, Level::Table},
    {layout::DescriptionsUtf8, Level::Table},
    {layout::PropertiesUtf8, Level::Table},
    {layout::InterfacesUtf8, Level::Interfaces},
};

const char *const KeyNames[] = {"the catalogue's root", "a category key", "a plugin key", "a table key",
                                "the \"Interfaces\" key"};
const char *KeyName(Level level) { return KeyNames[static_cast<int>(level)]; }

std::string Quoted(const std::string &text) { return "\"" + text + "\""; }

// "U+0001", as the setters name a character they refuse.
std::string CodeText(uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
    return text;
}

std::string FoldedAscii(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

class Checker {
public:
    std::vector<Finding> Run(const TiXmlDocument &document)
    {
        if (document.Error())
            Add(document.ErrorRow(), document.ErrorCol(),
                std::string("not well-formed XML: ") + document.ErrorDesc() +
                    "; the module reads what comes before this point and drops the rest when it next writes the file");
        const TiXmlElement *root = document.FirstChildElement();
        if (!root) return std::move(m_findings);
        for (const TiXmlElement *other = root->NextSiblingElement(); other; other = other->NextSiblingElement())
            Add(other, "a second top-level element <" + std::string(other->Value()) +
                           ">: only the first one is the catalogue");
        CheckKey(*root, Level::Root);
        return std::move(m_findings);
    }

private:
    void Add(int row, int column, std::string message) { m_findings.push_back({row, column, std::move(message)}); }
    void Add(const TiXmlNode *node, std::string message) { Add(node->Row(), node->Column(), std::move(message)); }

    // Older versions of the module stored any text; strict XML readers refuse the whole file for
    // one character XML 1.0 cannot hold. The module keeps such a text as it is until it is set
    // again through the interfaces, which refuse it.
    void CheckCharacters(const TiXmlElement &element, const char *what, const std::string &text)
    {
        const NonXmlCharacter found = FindNonXmlCharacter(text);
        if (found.position == NonXmlCharacter::kNone) return;
        Add(&element, std::string(what) + " " + Quoted(text.substr(0, found.position)) + "... holds " +
                          CodeText(found.code) + ", a character XML 1.0 cannot hold: strict XML readers refuse the "
                                                 "whole file; set the text again without it");
    }

    void CheckKey(const TiXmlElement &key, Level level)
    {
        if (key.Attribute(layout::kContentAttribute))
            Add(&key, std::string(KeyName(level)) +
                          " has a Content attribute (its unnamed value), which no part of the catalogue reads");
        const TiXmlElement *keys = nullptr;
        const TiXmlElement *values = nullptr;
        for (const TiXmlElement *child = key.FirstChildElement(); child; child = child->NextSiblingElement()) {
            const std::string name = child->Value();
            const TiXmlElement **container = name == layout::kKeysElement     ? &keys
                                             : name == layout::kValuesElement ? &values
                                                                              : nullptr;
            if (!container)
                Add(child, "<" + name + "> is not part of the catalogue's layout");
            else if (*container)
                Add(child, "a second <" + name + "> in one key: only the first one is read");
            else
                *container = child;
        }
        if (values) CheckValues(*values, level);
        if (keys) CheckSubKeys(*keys, level);
    }

    // Each "Key" of a "Keys" container, with the duplicates among them.
    void CheckSubKeys(const TiXmlElement &keys, Level level)
    {
        std::map<std::string, int> seen;
        for (const TiXmlElement *child = keys.FirstChildElement(); child; child = child->NextSiblingElement()) {
            if (std::string(child->Value()) != layout::kKeyElement) {
                Add(child, "<" + std::string(child->Value()) + "> inside <Keys> is not part of the catalogue's layout");
                continue;
            }
            const char *id = child->Attribute(layout::kIdAttribute);
            if (!id) {
                Add(child, "a <Key> without Id: only a lookup of the empty name finds it");
                continue;
            }
            CheckCharacters(*child, "the key name", id);
            const auto [first, isNew] = seen.emplace(id, child->Row());
            if (!isNew) {
                Add(child, "duplicate key " + Quoted(id) + " (first on line " + std::to_string(first->second) +
                               "): lookups find only the first");
                continue;
            }
            CheckSubKey(*child, id, level);
        }
    }

    void CheckSubKey(const TiXmlElement &key, const std::string &id, Level parent)
    {
        switch (parent) {
        case Level::Root:
        case Level::Category: {
            const char *what = parent == Level::Root ? "category" : "plugin";
            if (!IsRegistryForm(id)) {
                Add(&key, std::string(what) + " key " + Quoted(id) +
                              " is not a GUID in the registry form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} with "
                              "upper-case digits: the catalogue never finds it under its GUID");
                return;
            }
            CheckKey(key, parent == Level::Root ? Level::Category : Level::Plugin);
            return;
        }
        case Level::Plugin:
            for (const SubKey &subKey : PluginSubKeys)
                if (id == subKey.name) {
                    CheckKey(key, subKey.level);
                    return;
                }
            Add(&key, "sub key " + Quoted(id) + " is not part of a plugin description");
            return;
        case Level::Table:
        case Level::Interfaces:
            Add(&key, "sub key " + Quoted(id) + " below " + KeyName(parent) + ": these keys hold values only");
            return;
        }
    }

    void CheckValues(const TiXmlElement &values, Level level)
    {
        // The tables compare their keys with the ASCII letters folded; the rest compares exactly.
        std::map<std::string, int> seen;
        std::set<std::string> interfaces;
        for (const TiXmlElement *child = values.FirstChildElement(); child; child = child->NextSiblingElement()) {
            if (std::string(child->Value()) != layout::kValueElement) {
                Add(child, "<" + std::string(child->Value()) + "> inside <Values> is not part of the catalogue's layout");
                continue;
            }
            const char *id = child->Attribute(layout::kIdAttribute);
            if (!id) {
                Add(child, "a <Value> without Id: only a lookup of the empty name finds it");
                continue;
            }
            const std::string name = id;
            const char *content = child->Attribute(layout::kContentAttribute);
            const std::string text = content ? content : "";
            CheckCharacters(*child, "the value name", name);
            CheckCharacters(*child, ("the text of " + Quoted(name)).c_str(), text);
            const auto [first, isNew] = seen.emplace(level == Level::Table ? FoldedAscii(name) : name, child->Row());
            if (!isNew) {
                Add(child, "duplicate value " + Quoted(name) + " (first on line " + std::to_string(first->second) +
                               (level == Level::Table ? ", names compared ignoring case): the later text replaces the "
                                                        "earlier one when the description is read"
                                                      : "): lookups find only the first"));
                // A table reads every duplicate, so a later SortOrder is the one that counts.
                if (level != Level::Table) continue;
            }
            CheckValue(*child, name, text, level, interfaces);
        }
    }

    void CheckValue(const TiXmlElement &value, const std::string &name, const std::string &text, Level level,
                    std::set<std::string> &interfaces)
    {
        switch (level) {
        case Level::Root:
        case Level::Category:
            Add(&value, "value " + Quoted(name) + " in " + KeyName(level) + " is not part of the catalogue's layout");
            return;
        case Level::Plugin:
            for (const char *known : PluginTexts)
                if (name == known) return;
            Add(&value, "value " + Quoted(name) +
                            " in a plugin key is not part of a description (Company, Product, Copyright, Version)");
            return;
        case Level::Table:
            if (FoldedAscii(name) == FoldedAscii(layout::SortOrderUtf8)) {
                const SortOrderReading reading = ReadSortOrder(text.c_str());
                if (!reading.wholeNumber)
                    Add(&value, "SortOrder " + Quoted(text) + " is not a 32-bit decimal number: it sorts as " +
                                    std::to_string(reading.value));
            }
            return;
        case Level::Interfaces: {
            GUID guid;
            if (FAILED(ParseGuid(name, guid))) {
                Add(&value, "interface " + Quoted(name) + " is not a GUID: it is skipped when read");
                return;
            }
            if (!interfaces.insert(GuidText(guid)).second)
                Add(&value, "interface " + Quoted(name) + " is listed twice");
            return;
        }
        }
    }

    std::vector<Finding> m_findings;
};

class File {
public:
    explicit File(const kit::WString &path) : m_file(_wfopen(path.c_str(), OLESTR("rb"))) {}
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File()
    {
        if (m_file) std::fclose(m_file);
    }
    FILE *Get() const { return m_file; }

private:
    FILE *m_file;
};

} // namespace

std::vector<Finding> CheckCatalogueDocument(const TiXmlDocument &document) { return Checker().Run(document); }

std::vector<Finding> CheckCatalogueBytes(const std::string &bytes)
{
    // Read as the module reads it, with the same guards: broken UTF-8 cannot take the parser
    // past the text, and nesting too deep for the parser's recursion is not parsed.
    TiXmlDocument document;
    const bool wellFormed = ParseXmlDocument(bytes, document);
    std::vector<Finding> findings = CheckCatalogueDocument(document);
    if (!wellFormed && !document.Error())
        findings.insert(findings.begin(), Finding{0, 0,
                                                  "not well-formed XML: a NUL byte, broken UTF-8, text after the root "
                                                  "element or nesting deeper than " +
                                                      std::to_string(g_maxXmlNesting) + " levels"});
    return findings;
}

CheckResult CheckCatalogueFile(const kit::WString &path)
{
    CheckResult result;
    errno = 0;
    const File file(path);
    if (!file.Get()) {
        result.exists = errno != ENOENT && errno != ENOTDIR;
        result.readError = result.exists ? (errno ? errno : EIO) : 0;
        return result;
    }
    result.exists = true;
    std::string bytes;
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.Get())) > 0;) bytes.append(buffer, got);
    if (std::ferror(file.Get())) {
        result.readError = errno ? errno : EIO;
        return result;
    }
    result.findings = CheckCatalogueBytes(bytes);
    return result;
}

} // namespace zrpb
