// The printed form of a registry document, byte for byte what TinyXML's SaveFile(FILE*)
// writes (four blanks per level, " />", LF line ends), but into memory: the file is written
// through a temporary file that TinyXML cannot be pointed at. Two differences, so that what
// is printed reads back as the same document: blanks in element text that reading would
// condense away are written as "&#x20;", and the declaration's values are encoded as
// attribute values are (TinyXML writes them bare).
#pragma once

#include <tinyxml.h>

#include <string>

// sizeHint: about how long the result will be (the size of the file the document was read
// from, say), so that a large document is printed into one allocation.
std::string PrintXmlDocument(const TiXmlDocument &document, bool byteOrderMark, size_t sizeHint = 0);
