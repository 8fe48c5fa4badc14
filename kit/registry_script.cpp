// Replacements, tokens and the recursive-descent parser of registry scripts.
#include "kit/registry_script.h"

#include <algorithm>
#include <cstring>

namespace kit {

namespace {

WCHAR FoldUnit(WCHAR c) { return (c >= 'a' && c <= 'z') ? static_cast<WCHAR>(c - 'a' + 'A') : c; }

bool SameWord(const WString &a, const char *b)
{
    size_t length = std::strlen(b);
    if (a.size() != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (FoldUnit(a[i]) != FoldUnit(static_cast<WCHAR>(b[i]))) return false;
    return true;
}

// The replacements are made in the text before it is read, as the registrar always has:
// that is why a replacement that lands inside quotes must have its own quotes doubled.
// "%%" gives one percent sign.
bool Expand(const WString &text, const ScriptReplacements &replacements, WString &out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        size_t end = text.find('%', i + 1);
        if (end == WString::npos) return false;
        if (end == i + 1) {
            out += '%';
        } else {
            auto found = replacements.find(FoldReplacementName(text.substr(i + 1, end - i - 1)));
            if (found == replacements.end()) return false;
            out += found->second;
        }
        i = end;
    }
    return true;
}

struct Token {
    WString text;
    bool quoted = false;
};

bool IsBlank(WCHAR c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool Tokenize(const WString &text, std::vector<Token> &tokens)
{
    size_t i = 0;
    while (true) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i == text.size()) return true;
        Token token;
        if (text[i] == '\'') {
            token.quoted = true;
            for (++i;; ++i) {
                if (i == text.size()) return false; // no closing quote
                if (text[i] != '\'') {
                    token.text += text[i];
                } else if (i + 1 < text.size() && text[i + 1] == '\'') {
                    token.text += '\'';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
        } else {
            while (i < text.size() && !IsBlank(text[i])) token.text += text[i++];
        }
        tokens.push_back(std::move(token));
    }
}

struct RootName {
    const char *shortName;
    const char *longName;
    HKEY key;
};

const RootName kRoots[] = {
    {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},   {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {"HKU", "HKEY_USERS", HKEY_USERS},
    {"HKCC", "HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
};

struct Modifier {
    const char *word;
    ScriptKeyMode mode;
};

const Modifier kModifiers[] = {
    {"NoRemove", ScriptKeyMode::NoRemove},
    {"ForceRemove", ScriptKeyMode::ForceRemove},
    {"Delete", ScriptKeyMode::Delete},
};

constexpr const char *kValueKeyword = "val";

// The depth of the Windows registry's key tree. The parser recurses once per level, so a
// script may nest no deeper: a hostile one would otherwise exhaust the stack.
constexpr size_t kMaxKeyNesting = 512;

std::vector<BYTE> TextBytes(const WString &text)
{
    const BYTE *begin = reinterpret_cast<const BYTE *>(text.c_str());
    return std::vector<BYTE>(begin, begin + (text.size() + 1) * sizeof(WCHAR));
}

int HexDigit(WCHAR c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseText(const Token &token, std::vector<BYTE> &data)
{
    if (!token.quoted) return false;
    data = TextBytes(token.text);
    return true;
}

// Decimal, or hexadecimal after 0x; at most 32 bits.
bool ParseNumber(const Token &token, std::vector<BYTE> &data)
{
    const WString &t = token.text;
    bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
    size_t start = hex ? 2 : 0;
    if (t.size() == start) return false;
    uint64_t value = 0;
    for (size_t i = start; i < t.size(); ++i) {
        int digit = HexDigit(t[i]);
        if (digit < 0 || (!hex && digit > 9)) return false;
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        if (value > 0xFFFFFFFFu) return false;
    }
    DWORD number = static_cast<DWORD>(value);
    const BYTE *bytes = reinterpret_cast<const BYTE *>(&number);
    data.assign(bytes, bytes + sizeof number);
    return true;
}

bool ParseHexBytes(const Token &token, std::vector<BYTE> &data)
{
    const WString &t = token.text;
    if (!token.quoted || t.size() % 2 != 0) return false;
    data.clear();
    for (size_t i = 0; i < t.size(); i += 2) {
        int hi = HexDigit(t[i]), lo = HexDigit(t[i + 1]);
        if (hi < 0 || lo < 0) return false;
        data.push_back(static_cast<BYTE>((hi << 4) | lo));
    }
    return true;
}

struct ValueType {
    const char *letter;
    DWORD type;
    bool (*parse)(const Token &, std::vector<BYTE> &);
};

const ValueType kValueTypes[] = {
    {"s", REG_SZ, ParseText},
    {"e", REG_EXPAND_SZ, ParseText},
    {"d", REG_DWORD, ParseNumber},
    {"b", REG_BINARY, ParseHexBytes},
};

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    bool ParseAll(Script &script)
    {
        while (!AtEnd()) {
            ScriptRoot root{};
            if (!ParseRootName(root.key) || !Expect("{")) return false;
            while (!Is("}")) {
                if (AtEnd()) return false;
                ScriptKey key;
                if (!ParseKey(key)) return false;
                root.keys.push_back(std::move(key));
            }
            ++m_pos;
            script.push_back(std::move(root));
        }
        return true;
    }

private:
    bool AtEnd() const { return m_pos == m_tokens.size(); }
    bool Is(const char *word) const
    {
        return !AtEnd() && !m_tokens[m_pos].quoted && SameWord(m_tokens[m_pos].text, word);
    }
    bool Expect(const char *word)
    {
        if (!Is(word)) return false;
        ++m_pos;
        return true;
    }

    bool IsKeyword(const Token &token) const
    {
        if (token.quoted) return false;
        for (const char *word : {"{", "}", "=", kValueKeyword})
            if (SameWord(token.text, word)) return true;
        return std::any_of(std::begin(kModifiers), std::end(kModifiers),
                           [&](const Modifier &m) { return SameWord(token.text, m.word); });
    }

    bool ParseRootName(HKEY &key)
    {
        if (AtEnd() || m_tokens[m_pos].quoted) return false;
        for (const RootName &root : kRoots) {
            if (SameWord(m_tokens[m_pos].text, root.shortName) || SameWord(m_tokens[m_pos].text, root.longName)) {
                key = root.key;
                ++m_pos;
                return true;
            }
        }
        return false;
    }

    bool ParseName(WString &name)
    {
        if (AtEnd() || IsKeyword(m_tokens[m_pos]) || m_tokens[m_pos].text.empty()) return false;
        name = m_tokens[m_pos++].text;
        return true;
    }

    bool ParseValue(ScriptValue &value)
    {
        if (AtEnd() || m_tokens[m_pos].quoted) return false;
        const ValueType *type = nullptr;
        for (const ValueType &candidate : kValueTypes)
            if (SameWord(m_tokens[m_pos].text, candidate.letter)) type = &candidate;
        if (!type || ++m_pos == m_tokens.size()) return false;
        value.type = type->type;
        return type->parse(m_tokens[m_pos++], value.data);
    }

    bool ParseKey(ScriptKey &key)
    {
        for (const Modifier &modifier : kModifiers) {
            if (Is(modifier.word)) {
                key.mode = modifier.mode;
                ++m_pos;
                break;
            }
        }
        if (!ParseName(key.name)) return false;
        if (Expect("=")) {
            key.defaultValue.emplace();
            if (!ParseValue(*key.defaultValue)) return false;
        }
        if (!Expect("{")) return true;
        while (!Expect("}")) {
            if (AtEnd()) return false;
            if (Expect(kValueKeyword)) {
                ScriptNamedValue named;
                if (!ParseName(named.name) || !Expect("=") || !ParseValue(named.value)) return false;
                key.values.push_back(std::move(named));
                continue;
            }
            ScriptKey subkey;
            if (m_depth == kMaxKeyNesting) return false;
            ++m_depth;
            bool parsed = ParseKey(subkey);
            --m_depth;
            if (!parsed) return false;
            key.subkeys.push_back(std::move(subkey));
        }
        return true;
    }

    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    size_t m_depth = 1; // of the key being parsed below a root
};

} // namespace

WString FoldReplacementName(const WString &name)
{
    WString folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(), FoldUnit);
    return folded;
}

bool ParseScript(const WString &text, const ScriptReplacements &replacements, Script &script)
{
    script.clear();
    WString expanded;
    std::vector<Token> tokens;
    if (!Expand(text, replacements, expanded) || !Tokenize(expanded, tokens)) return false;
    if (!Parser(std::move(tokens)).ParseAll(script)) {
        script.clear();
        return false;
    }
    return true;
}

} // namespace kit
