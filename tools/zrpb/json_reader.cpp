#include "tools/zrpb/json_reader.h"

#include "kit/text_conversion.h"

#include <cstdlib>
#include <cstring>
#include <set>

namespace zrpb {

namespace {

// Nesting deeper than this is refused rather than recursed into.
constexpr int MaxDepth = 64;

class Parser {
public:
    explicit Parser(const std::string &text) : m_text(text) {}

    bool Document(JsonValue &value, JsonError &error)
    {
        Blanks();
        if (!Value(value, 0)) return Failed(error);
        Blanks();
        if (m_at != m_text.size()) {
            Fail("text after the JSON value");
            return Failed(error);
        }
        return true;
    }

private:
    bool Failed(JsonError &error) const
    {
        error = m_error;
        return false;
    }
    bool Fail(const std::string &message)
    {
        if (m_error.message.empty()) m_error = {m_line, Column(), message};
        return false;
    }
    int Column() const { return static_cast<int>(m_at - m_lineStart) + 1; }
    bool AtEnd() const { return m_at >= m_text.size(); }
    char Peek() const { return AtEnd() ? 0 : m_text[m_at]; }

    void Blanks()
    {
        while (!AtEnd()) {
            const char c = m_text[m_at];
            if (c == '\n') {
                ++m_at;
                ++m_line;
                m_lineStart = m_at;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++m_at;
            } else {
                return;
            }
        }
    }

    bool Literal(const char *word)
    {
        const size_t length = std::strlen(word);
        if (m_text.compare(m_at, length, word) != 0) return Fail("not JSON: unexpected text");
        m_at += length;
        return true;
    }

    bool Value(JsonValue &value, int depth)
    {
        value.line = m_line;
        value.column = Column();
        if (depth > MaxDepth) return Fail("nesting deeper than " + std::to_string(MaxDepth) + " levels");
        switch (Peek()) {
        case '{':
            value.kind = JsonValue::Kind::Object;
            return Object(value, depth);
        case '[':
            value.kind = JsonValue::Kind::Array;
            return Array(value, depth);
        case '"':
            value.kind = JsonValue::Kind::String;
            return String(value.text);
        case 't':
            value.kind = JsonValue::Kind::Boolean;
            value.boolean = true;
            return Literal("true");
        case 'f':
            value.kind = JsonValue::Kind::Boolean;
            return Literal("false");
        case 'n':
            return Literal("null");
        case 0:
            return Fail("not JSON: the text ends where a value should be");
        default:
            value.kind = JsonValue::Kind::Number;
            return Number(value.number);
        }
    }

    bool Object(JsonValue &value, int depth)
    {
        ++m_at;
        Blanks();
        if (Peek() == '}') return ++m_at, true;
        // A name given twice would leave one of its values unread, or read the wrong one.
        std::set<kit::WString> names;
        for (;;) {
            Blanks();
            if (Peek() != '"') return Fail("not JSON: expected a member name in quotes");
            const size_t nameAt = m_at;
            kit::WString name;
            if (!String(name)) return false;
            if (!names.insert(name).second) {
                m_at = nameAt;
                return Fail("the member \"" + kit::ToUtf8(name) + "\" is given twice in this object");
            }
            Blanks();
            if (Peek() != ':') return Fail("not JSON: expected ':' after the member name");
            ++m_at;
            Blanks();
            value.members.push_back({std::move(name), JsonValue()});
            if (!Value(value.members.back().second, depth + 1)) return false;
            Blanks();
            if (Peek() == ',') {
                ++m_at;
                continue;
            }
            if (Peek() == '}') return ++m_at, true;
            return Fail("not JSON: expected ',' or '}' in the object");
        }
    }

    bool Array(JsonValue &value, int depth)
    {
        ++m_at;
        Blanks();
        if (Peek() == ']') return ++m_at, true;
        for (;;) {
            Blanks();
            value.items.emplace_back();
            if (!Value(value.items.back(), depth + 1)) return false;
            Blanks();
            if (Peek() == ',') {
                ++m_at;
                continue;
            }
            if (Peek() == ']') return ++m_at, true;
            return Fail("not JSON: expected ',' or ']' in the array");
        }
    }

    bool Hex4(unsigned &unit)
    {
        if (m_at + 4 > m_text.size()) return Fail("not JSON: a \\u escape needs four hexadecimal digits");
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            unit <<= 4;
            if (c >= '0' && c <= '9') unit |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') unit |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') unit |= static_cast<unsigned>(c - 'A' + 10);
            else return Fail("not JSON: a \\u escape needs four hexadecimal digits");
        }
        return true;
    }

    bool String(kit::WString &out)
    {
        ++m_at;
        std::string raw; // a run of unescaped UTF-8, converted as a whole
        size_t rawStart = m_at;
        const auto flush = [&]() {
            if (raw.empty()) return true;
            // Refused where it stands, not turned into U+FFFD by the conversion.
            if (const size_t bad = kit::FirstInvalidUtf8(raw); bad != raw.size()) {
                m_at = rawStart + bad;
                return Fail("not UTF-8: a byte that begins no well-formed UTF-8 sequence");
            }
            out += kit::FromUtf8(raw);
            raw.clear();
            return true;
        };
        for (;;) {
            if (AtEnd()) return Fail("not JSON: a string without its closing quote");
            const char c = m_text[m_at];
            if (c == '"') {
                ++m_at;
                return flush();
            }
            if (static_cast<unsigned char>(c) < 0x20) return Fail("not JSON: a control character inside a string");
            if (c != '\\') {
                if (raw.empty()) rawStart = m_at;
                raw += c;
                ++m_at;
                continue;
            }
            if (!flush()) return false;
            ++m_at;
            const char escape = Peek();
            ++m_at;
            static const char from[] = "\"\\/bfnrt";
            static const char to[] = "\"\\/\b\f\n\r\t";
            if (const char *found = escape ? std::strchr(from, escape) : nullptr) {
                out += static_cast<WCHAR>(to[found - from]);
            } else if (escape == 'u') {
                unsigned unit = 0;
                if (!Hex4(unit)) return false;
                out += static_cast<WCHAR>(unit);
            } else {
                return Fail("not JSON: an unknown escape in a string");
            }
        }
    }

    bool Number(double &number)
    {
        const size_t start = m_at;
        if (Peek() == '-') ++m_at;
        const auto digits = [&]() {
            const size_t from = m_at;
            while (Peek() >= '0' && Peek() <= '9') ++m_at;
            return m_at > from;
        };
        const bool leadingZero = Peek() == '0';
        if (!digits()) return Fail("not JSON: unexpected text");
        if (leadingZero && m_at - start > (m_text[start] == '-' ? 2u : 1u)) {
            m_at = start + (m_text[start] == '-' ? 2 : 1);
            return Fail("not JSON: a number with a leading zero");
        }
        if (Peek() == '.') {
            ++m_at;
            if (!digits()) return Fail("not JSON: a number without digits after its point");
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++m_at;
            if (Peek() == '+' || Peek() == '-') ++m_at;
            if (!digits()) return Fail("not JSON: a number without digits in its exponent");
        }
        number = std::strtod(m_text.substr(start, m_at - start).c_str(), nullptr);
        return true;
    }

    const std::string &m_text;
    size_t m_at = 0;
    int m_line = 1;
    size_t m_lineStart = 0;
    JsonError m_error;
};

} // namespace

const JsonValue *JsonValue::Member(const char *name) const
{
    const kit::WString wanted = kit::FromUtf8(name);
    for (const auto &member : members)
        if (member.first == wanted) return &member.second;
    return nullptr;
}

bool ParseJson(const std::string &text, JsonValue &value, JsonError &error)
{
    value = JsonValue();
    return Parser(text).Document(value, error);
}

const char *KindName(JsonValue::Kind kind)
{
    static const char *const names[] = {"null", "true or false", "a number", "a string", "an array", "an object"};
    return names[static_cast<int>(kind)];
}

} // namespace zrpb
