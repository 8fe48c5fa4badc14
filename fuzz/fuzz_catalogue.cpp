// Catalogue bytes -> the store's document load -> print -> reload the printed text -> print.
// Whatever the input, the printed form is a fixed point: a document written once must read
// back as itself, or every save of an odd file would drift further from what was loaded.
#include "store/byte_order_mark.h"
#include "store/xml_registry.h"
#include "store/xml_parser.h"
#include "store/xml_printer.h"
#include "store/xml_well_formedness.h"

#include <boost/make_shared.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Never opened: documents built from bytes only read what they are given, and an unmodified
// document writes nothing when it goes.
const kit::WString kPath = OLESTR("/nonexistent/fuzz/ZRPluginBase.cfg");

std::string LoadAndPrint(const std::string &bytes)
{
    CatalogueBytes read;
    read.status = S_OK;
    read.bytes = boost::make_shared<const std::string>(bytes);
    CXmlRegistry::CXmlDocument document(kPath, read);
    return PrintXmlDocument(document.Xml(), document.HasByteOrderMark());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string first = LoadAndPrint(std::string(reinterpret_cast<const char *>(data), size));
    // What the store writes is well-formed, whatever it read: the reader, which flags every
    // construct it does not keep, finds nothing to flag in it.
    TiXmlDocument reread;
    const bool byteOrderMark = StartsWithByteOrderMark(first);
    if (!ParseXmlDocument(first, reread) || DropWhatIsNotWellFormed(reread, byteOrderMark)) {
        std::fprintf(stderr, "printed catalogue is not well-formed\n%s\n", first.c_str());
        std::abort();
    }
    std::string second = LoadAndPrint(first);
    if (second != first) {
        std::fprintf(stderr, "printed catalogue does not read back as itself\n--- first\n%s\n--- second\n%s\n",
                     first.c_str(), second.c_str());
        std::abort();
    }
    return 0;
}
