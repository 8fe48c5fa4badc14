#include "tools/zrpb/json_writer.h"

#include "kit/text_conversion.h"

#include <cstdio>

namespace zrpb {

namespace {

bool IsHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendEscape(std::string &out, unsigned unit)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04X", unit);
    out += escape;
}

void AppendUtf8(std::string &out, unsigned long code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The characters JSON requires escaped; the short forms where JSON has one.
bool AppendShortEscape(std::string &out, unsigned unit)
{
    switch (unit) {
    case '"': out += "\\\""; return true;
    case '\\': out += "\\\\"; return true;
    case '\b': out += "\\b"; return true;
    case '\f': out += "\\f"; return true;
    case '\n': out += "\\n"; return true;
    case '\r': out += "\\r"; return true;
    case '\t': out += "\\t"; return true;
    default: return false;
    }
}

} // namespace

std::string JsonQuote(const kit::WString &text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned unit = static_cast<unsigned>(text[i]) & 0xFFFF;
        if (AppendShortEscape(out, unit)) continue;
        if (unit < 0x20) {
            AppendEscape(out, unit);
        } else if (IsHighSurrogate(unit) && i + 1 < text.size() &&
                   IsLowSurrogate(static_cast<unsigned>(text[i + 1]) & 0xFFFF)) {
            const unsigned low = static_cast<unsigned>(text[++i]) & 0xFFFF;
            AppendUtf8(out, 0x10000 + ((static_cast<unsigned long>(unit) - 0xD800) << 10) + (low - 0xDC00));
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendEscape(out, unit);
        } else {
            AppendUtf8(out, unit);
        }
    }
    out += '"';
    return out;
}

void JsonWriter::NewLine()
{
    m_text += '\n';
    m_text.append(m_levels.size() * 2, ' ');
}

void JsonWriter::BeforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_levels.empty()) return;
    Level &level = m_levels.back();
    if (!level.empty) m_text += ',';
    level.empty = false;
    NewLine();
}

void JsonWriter::Close(char bracket)
{
    const bool empty = m_levels.back().empty;
    m_levels.pop_back();
    if (!empty) NewLine();
    m_text += bracket;
}

void JsonWriter::BeginObject()
{
    BeforeValue();
    m_text += '{';
    m_levels.push_back({true});
}

void JsonWriter::EndObject() { Close('}'); }

void JsonWriter::BeginArray()
{
    BeforeValue();
    m_text += '[';
    m_levels.push_back({false});
}

void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Key(std::string_view name) { Key(kit::FromUtf8(std::string(name))); }

void JsonWriter::Key(const kit::WString &name)
{
    BeforeValue();
    m_text += JsonQuote(name);
    m_text += ": ";
    m_afterKey = true;
}

void JsonWriter::String(const kit::WString &text)
{
    BeforeValue();
    m_text += JsonQuote(text);
}

void JsonWriter::String(std::string_view utf8) { String(kit::FromUtf8(std::string(utf8))); }

void JsonWriter::Number(long long value)
{
    BeforeValue();
    m_text += std::to_string(value);
}

} // namespace zrpb
