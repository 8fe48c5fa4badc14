// The validator of "zrpb check": reads a catalogue file with TinyXML, as the module does, and
// finds what the module would read differently from what its writer meant: XML that is not
// well-formed, keys that are not GUID text in the registry form, duplicate keys and values,
// elements and values outside the layout of a plugin description, "SortOrder" values that
// are not numbers. It changes nothing.
#pragma once

#include "kit/platform.h"

#include <string>
#include <vector>

class TiXmlDocument;

namespace zrpb {

struct Finding {
    int row = 0; // 1-based; 0 when the finding concerns the file as a whole
    int column = 0;
    std::string message;
};

struct CheckResult {
    // Whether there is a file, and when there is, 0 if it was read, else the errno of the
    // failed open or read: a file that is there but cannot be read is no empty catalogue.
    bool exists = false;
    int readError = 0;
    std::vector<Finding> findings;
};

// The findings of a catalogue file's bytes, read as the module reads them.
std::vector<Finding> CheckCatalogueBytes(const std::string &bytes);

CheckResult CheckCatalogueFile(const kit::WString &path);
// For a document already parsed (or parsed as far as it goes).
std::vector<Finding> CheckCatalogueDocument(const TiXmlDocument &document);

} // namespace zrpb
