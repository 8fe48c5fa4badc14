// What a well-formed registry file may hold, beside what TinyXML reads: the nodes, the names
// and, in a UTF-8 document, the characters. The reader drops the rest (and reports the file
// malformed) and the printer never writes it, so every file written reads back as itself.
#pragma once

#include <tinyxml.h>

#include <string>

// Whether name is an XML name (the library reads some that are not, an empty one among them).
bool IsXmlName(const std::string &name);

// Whether a node is one a well-formed file may hold where it is: one root element, a
// declaration only first and with valid values, comments without "--", processing
// instructions, one document type declaration without an internal subset before the root, no
// text outside the root. The library accepts more.
bool IsWellFormedNode(const TiXmlNode &node);

// Removes the nodes IsWellFormedNode refuses and, in a UTF-8 document, repairs values that
// references made into something other than XML characters (RepairXmlCharacters). Returns
// whether it changed anything: then the file was not well-formed, though the library read it.
bool DropWhatIsNotWellFormed(TiXmlDocument &document, bool byteOrderMark);

// Whether the document's text is read as UTF-8, as the library reads it: after a byte-order
// mark, or when its first declaration names UTF-8 or no encoding. Otherwise the library reads
// byte by byte, and every byte is a character of its own.
bool IsUtf8Document(const TiXmlDocument &document, bool byteOrderMark);

// Replaces every byte that does not begin a well-formed UTF-8 sequence of an XML character
// (stray continuation bytes, broken or overlong sequences, surrogates, U+FFFE, U+FFFF) by
// U+FFFD. Returns whether there was any.
bool RepairXmlCharacters(std::string &text);
// Whether RepairXmlCharacters would leave text as it is.
bool HoldsOnlyXmlCharacters(const std::string &text);
