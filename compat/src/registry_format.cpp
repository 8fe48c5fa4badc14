// Writing and reading the registry file's text form.
#include "registry_format.h"

#include <sstream>

namespace wincompat::registry {

namespace {

constexpr char kMagic[] = "wincompat-registry";
constexpr char kVersion[] = "1";
constexpr char kHex[] = "0123456789abcdef";

bool IsPlain(char16_t c) { return c > 0x20 && c < 0x7F && c != u'%'; }

void AppendEscaped(std::string &out, const char16_t *text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        char16_t c = text[i];
        if (IsPlain(c)) {
            out += static_cast<char>(c);
            continue;
        }
        out += '%';
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    }
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Unescape(const std::string &field, Text &out)
{
    out.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            out += static_cast<char16_t>(static_cast<unsigned char>(field[i]));
            continue;
        }
        if (i + 4 >= field.size()) return false;
        unsigned value = 0;
        for (int k = 1; k <= 4; ++k) {
            int digit = HexDigit(field[i + k]);
            if (digit < 0) return false;
            value = (value << 4) | static_cast<unsigned>(digit);
        }
        out += static_cast<char16_t>(value);
        i += 4;
    }
    return true;
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Strings are written as text when that loses nothing: whole UTF-16 units ending in one NUL.
bool HasTextForm(const Value &value)
{
    const auto &d = value.data;
    return IsStringType(value.type) && d.size() >= 2 && d.size() % 2 == 0 && d[d.size() - 1] == 0 &&
           d[d.size() - 2] == 0;
}

void AppendData(std::string &out, const Value &value)
{
    if (HasTextForm(value)) {
        out += '"';
        size_t units = value.data.size() / 2 - 1;
        Text text(units, u'\0');
        for (size_t i = 0; i < units; ++i)
            text[i] = static_cast<char16_t>(value.data[2 * i] | (value.data[2 * i + 1] << 8));
        AppendEscaped(out, text.data(), text.size());
        return;
    }
    out += 'x';
    for (BYTE b : value.data) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
}

bool ParseData(const std::string &field, std::vector<BYTE> &data)
{
    data.clear();
    if (field.empty()) return false;
    if (field[0] == '"') {
        Text text;
        if (!Unescape(field.substr(1), text)) return false;
        text += u'\0';
        for (char16_t c : text) {
            data.push_back(static_cast<BYTE>(c & 0xFF));
            data.push_back(static_cast<BYTE>(c >> 8));
        }
        return true;
    }
    if (field[0] != 'x' || field.size() % 2 == 0) return false;
    for (size_t i = 1; i < field.size(); i += 2) {
        int hi = HexDigit(field[i]), lo = HexDigit(field[i + 1]);
        if (hi < 0 || lo < 0) return false;
        data.push_back(static_cast<BYTE>((hi << 4) | lo));
    }
    return true;
}

void FormatKey(std::string &out, const Key &key, const std::string &path)
{
    out += "K ";
    std::ostringstream id;
    id << std::hex << key.id;
    out += id.str();
    out += ' ';
    out += path;
    out += '\n';
    for (const Value &value : key.values) {
        out += "V ";
        out += std::to_string(value.type);
        out += " =";
        AppendEscaped(out, value.name.data(), value.name.size());
        out += ' ';
        AppendData(out, value);
        out += '\n';
    }
    for (const auto &[folded, child] : key.subkeys) {
        std::string childPath = path;
        if (!childPath.empty()) childPath += '\\';
        AppendEscaped(childPath, child->name.data(), child->name.size());
        FormatKey(out, *child, childPath);
    }
}

std::vector<std::string> SplitFields(const std::string &line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    while (start <= line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

bool ParsePath(const std::string &field, KeyPath &path)
{
    path.clear();
    size_t start = 0;
    while (start <= field.size()) {
        size_t end = field.find('\\', start);
        if (end == std::string::npos) end = field.size();
        Text name;
        if (!Unescape(field.substr(start, end - start), name) || name.empty()) return false;
        path.push_back(std::move(name));
        start = end + 1;
    }
    return !path.empty();
}

bool ParseLines(std::istringstream &in, Tree &tree)
{
    std::string line;
    Key *current = nullptr;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> fields = SplitFields(line);
        if (fields[0] == "K" && fields.size() == 3) {
            KeyPath path;
            if (!ParsePath(fields[2], path)) return false;
            uint64_t id = 0;
            try {
                id = std::stoull(fields[1], nullptr, 16);
            } catch (const std::exception &) {
                return false;
            }
            bool created = false;
            current = tree.Create(path, created);
            if (path.size() > 1) current->id = id;
        } else if (fields[0] == "V" && fields.size() == 4 && current) {
            if (fields[2].empty() || fields[2][0] != '=') return false;
            Text name;
            std::vector<BYTE> data;
            if (!Unescape(fields[2].substr(1), name) || !ParseData(fields[3], data)) return false;
            DWORD type = 0;
            try {
                type = static_cast<DWORD>(std::stoul(fields[1]));
            } catch (const std::exception &) {
                return false;
            }
            current->SetValue(name, type, std::move(data));
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

std::string FormatRegistry(const Tree &tree, const std::string &generation)
{
    std::string out = std::string(kMagic) + " " + kVersion + " " + generation + "\n";
    for (const auto &[folded, hive] : tree.Root().subkeys) {
        std::string path;
        AppendEscaped(path, hive->name.data(), hive->name.size());
        FormatKey(out, *hive, path);
    }
    return out;
}

std::string GenerationOfHeader(const std::string &firstLine)
{
    std::vector<std::string> fields = SplitFields(firstLine);
    if (fields.size() != 3 || fields[0] != kMagic || fields[1] != kVersion || fields[2].empty()) return {};
    return fields[2];
}

bool ParseRegistry(const std::string &text, Tree &tree, std::string &generation)
{
    tree.Clear();
    std::istringstream in(text);
    std::string header;
    std::getline(in, header);
    generation = GenerationOfHeader(header);
    if (generation.empty() || !ParseLines(in, tree)) {
        tree.Clear();
        generation.clear();
        return false;
    }
    return true;
}

} // namespace wincompat::registry
