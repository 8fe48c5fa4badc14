// Reading a registry document from the bytes of its file, as TinyXML's loading from a FILE
// stream does (line ends normalised, encoding left to the library's detection), with two
// guards the library lacks. What is read is then made well-formed (DropWhatIsNotWellFormed).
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

// The offset of the first start tag that would open level limit + 1, or npos. Follows the
// parser's reading of comments, CDATA sections and quoted attribute values.
size_t FindTooDeepElement(const std::string &text, size_t limit);
