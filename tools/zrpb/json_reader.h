// JsonValue and ParseJson: JSON text (RFC 8259, UTF-8) read into a tree that remembers where
// each value began, so that whoever reads the tree can say where a value of the wrong kind
// stands. Strings are kept in the interfaces' UTF-16: a \u escape of an unpaired surrogate,
// which JsonWriter writes for one, comes back as that unit.
#pragma once

#include "kit/platform.h"

#include <memory>
#include <string>
#include <vector>

namespace zrpb {

struct JsonMember;

struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    int line = 0; // 1-based, where the value begins
    int column = 0;
    bool boolean = false;
    double number = 0;
    kit::WString text;
    std::vector<JsonValue> items;                          // Array
    std::vector<JsonMember> members; // Object, in the text's order

    // The member named name, or null.
    const JsonValue *Member(const char *name) const;
};

struct JsonMember {
    kit::WString first; // the name
    JsonValue second;
};

struct JsonError {
    int line = 0;
    int column = 0;
    std::string message;
};

// False with error set when text is not one JSON value (and nothing but blanks around it).
bool ParseJson(const std::string &text, JsonValue &value, JsonError &error);

const char *KindName(JsonValue::Kind kind);

} // namespace zrpb
