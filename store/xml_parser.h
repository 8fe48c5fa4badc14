// Reading a registry document from the bytes of its file, as TinyXML's loading from a FILE
// stream does (line ends normalised, encoding left to the library's detection), with two
// guards the library lacks.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <string>

// Deeper than any catalogue gets (a key level costs two elements) and shallow enough that
// the library's recursive parser, copier, printer and destructor stay far from the end of
// a thread's stack.
constexpr size_t g_maxXmlNesting = 256;

// Parses bytes into an empty document. Returns false when the file was malformed: the parser
// stopped before the end, something other than blanks followed what it understood, the file
// held a NUL byte (the library stops reading there), it nested deeper than g_maxXmlNesting
// (then only what comes before the too-deep element is parsed), or it was read as UTF-8 and
// held bytes that are not UTF-8 of XML characters (they become U+FFFD). The document keeps
// whatever was understood either way. Rows and columns are counted with the document's tab
// size, as the library counts them; a tab size of 0 leaves them out (every node then reads as
// row 1, column 1).
bool ParseXmlDocument(const std::string &bytes, TiXmlDocument &document);

// Whether name is an XML name (the library reads some that are not, an empty one among them).
bool IsXmlName(const std::string &name);

// Whether a node is one a well-formed file may hold where it is: one root element, a
// declaration only first and with valid values, comments without "--", processing
// instructions, one document type declaration without an internal subset before the root, no
// text outside the root. The library accepts more; the reader drops the rest (and reports the
// file malformed) and the printer never writes it.
bool IsWellFormedNode(const TiXmlNode &node);

// Removes the nodes IsWellFormedNode refuses and, in a UTF-8 document, repairs values that
// references made into something other than XML characters (RepairXmlCharacters). Returns
// whether it changed anything: then the file was not well-formed, though the library read it.
bool DropWhatIsNotWellFormed(TiXmlDocument &document, bool byteOrderMark);

// Whether the document's text is read as UTF-8, as ParseXmlDocument reads it: after a
// byte-order mark, or when its first declaration names UTF-8 or no encoding. Otherwise the
// library reads byte by byte, and every byte is a character of its own.
bool IsUtf8Document(const TiXmlDocument &document, bool byteOrderMark);

// Replaces every byte that does not begin a well-formed UTF-8 sequence of an XML character
// (stray continuation bytes, broken or overlong sequences, surrogates, U+FFFE, U+FFFF) by
// U+FFFD. Returns whether there was any.
bool RepairXmlCharacters(std::string &text);
// Whether RepairXmlCharacters would leave text as it is.
bool HoldsOnlyXmlCharacters(const std::string &text);

// The offset of the first start tag that would open level limit + 1, or npos. Follows the
// parser's reading of comments, CDATA sections and quoted attribute values.
size_t FindTooDeepElement(const std::string &text, size_t limit);
