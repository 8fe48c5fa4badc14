// JsonWriter: builds indented JSON text (RFC 8259) in UTF-8. Strings come in as the
// interfaces' UTF-16, so characters outside the Basic Multilingual Plane arrive as surrogate
// pairs; an unpaired surrogate, which UTF-8 cannot carry, is written as its \u escape rather
// than replaced, so no stored text is changed on its way out.
#pragma once

#include "kit/platform.h"

#include <string>
#include <string_view>
#include <vector>

namespace zrpb {

class JsonWriter {
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The name of the next member of the enclosing object (ASCII or UTF-8).
    void Key(std::string_view name);
    void Key(const kit::WString &name);
    void String(const kit::WString &text);
    void String(std::string_view utf8);
    void Number(long long value);

    // The finished document, with a final line feed.
    std::string Text() const { return m_text + "\n"; }

private:
    struct Level {
        bool isObject;
        bool empty = true;
    };
    void BeforeValue();
    void NewLine();
    void Close(char bracket);

    std::string m_text;
    std::vector<Level> m_levels;
    bool m_afterKey = false;
};

// text as a JSON string literal, quotes included.
std::string JsonQuote(const kit::WString &text);

} // namespace zrpb
