// What a worker hands over of one module: the operations and the record come back as they
// went, and bytes that break the format give nothing to apply.
#include "install/module_changes.h"

#include "store/xml_printer.h"

#include <gtest/gtest.h>

namespace install_test {
namespace {

using install::ModuleChanges;
using install::ParseModuleChanges;
using install::PrintModuleChanges;

const std::string Category = "{E25F4F17-BCE0-4940-9921-C9FA6D458ED7}";
const std::string Plugin = "{1EA4F00D-6C2B-4D1A-5895-867600F9DA90}";

std::string Printed(const TiXmlElement &key)
{
    TiXmlDocument document;
    document.InsertEndChild(key);
    return PrintXmlDocument(document, false);
}

ModuleChanges Sample()
{
    // A value with the characters a printer must escape, and one outside ASCII.
    TiXmlElement key("key");
    key.SetAttribute("id", Plugin.c_str());
    TiXmlElement values("values");
    TiXmlElement value("value");
    value.SetAttribute("id", "Name");
    value.SetAttribute("content", "A & B <\"c\"> \xC3\xA9");
    values.InsertEndChild(value);
    key.InsertEndChild(values);
    ModuleChanges changes;
    changes.operations.push_back(CCatalogueOperation::Replace({Category, Plugin}, boost::shared_ptr<const TiXmlElement>(key.Clone()->ToElement())));
    changes.operations.push_back(CCatalogueOperation::Remove({Category, "{00000000-0000-0000-0000-000000000001}"}));
    changes.record.path = "/plugins/tab\there.so";
    changes.record.size = 1234;
    changes.record.outcome = 0;
    changes.record.plugins = {{Plugin, Category}};
    return changes;
}

TEST(ModuleChangesTest, OperationsAndRecordComeBackAsTheyWent)
{
    const ModuleChanges sent = Sample();
    ModuleChanges taken;
    ASSERT_TRUE(ParseModuleChanges(PrintModuleChanges(sent), taken));
    ASSERT_EQ(taken.operations.size(), 2u);
    EXPECT_TRUE(taken.operations[0].Path() == sent.operations[0].Path());
    ASSERT_NE(taken.operations[0].ReplacingKey(), nullptr);
    EXPECT_EQ(Printed(*taken.operations[0].ReplacingKey()), Printed(*sent.operations[0].ReplacingKey()));
    EXPECT_TRUE(taken.operations[1].IsRemoval());
    EXPECT_TRUE(taken.operations[1].Path() == sent.operations[1].Path());
    EXPECT_EQ(taken.record.path, sent.record.path);
    EXPECT_EQ(taken.record.size, 1234u);
    EXPECT_TRUE(taken.record.plugins == sent.record.plugins);
}

TEST(ModuleChangesTest, BytesThatBreakTheFormatGiveNothing)
{
    const std::string good = PrintModuleChanges(Sample());
    const std::string cases[] = {
        "",                                    // no record
        good.substr(0, good.size() - 1),       // cut short
        "7:replace,1:a,1:b,3:<x>,",            // replacement without a record after it
        "5:other," + good,                     // a kind nobody makes
        "99999999999:record,",                 // a length beyond the bytes
        good + good.substr(good.find("6:record")), // two records
    };
    for (const std::string &bytes : cases) {
        ModuleChanges taken;
        EXPECT_FALSE(ParseModuleChanges(bytes, taken)) << bytes;
        EXPECT_TRUE(taken.operations.empty()) << bytes;
    }
}

} // namespace
} // namespace install_test
