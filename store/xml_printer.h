// The printed form of a registry document, byte for byte what TinyXML's SaveFile(FILE*)
// writes (four blanks per level, " />", LF line ends), but into memory: the file is written
// through a temporary file that TinyXML cannot be pointed at.
#pragma once

#include <tinyxml.h>

#include <string>

std::string PrintXmlDocument(const TiXmlDocument &document, bool byteOrderMark);
