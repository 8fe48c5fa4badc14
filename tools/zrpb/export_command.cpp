// zrpb export: the whole catalogue as one JSON document, for other tools.
#include "tools/zrpb/catalogue_reader.h"
#include "tools/zrpb/com_session.h"
#include "tools/zrpb/commands.h"
#include "tools/zrpb/console.h"
#include "tools/zrpb/guid_text.h"
#include "tools/zrpb/plugin_output.h"

#include "kit/text_conversion.h"

namespace zrpb {

namespace {

int Run(const ParsedCommand &)
{
    const ComApartment apartment;
    const kit::ComPtr<IZRPBRegistration> service = CreateRegistrationService();
    JsonWriter writer;
    writer.BeginObject();
    writer.Key("categories");
    writer.BeginArray();
    for (const kit::WString &category : ReadCategories(service.Get())) {
        GUID guid;
        ThrowIfFailed(ParseGuid(kit::ToUtf8(category), guid), "CLSIDFromString");
        WriteCategoryJson(writer, category, ReadPlugins(service.Get(), guid));
    }
    writer.EndArray();
    writer.EndObject();
    WriteOut(writer.Text());
    return ExitSuccess;
}

} // namespace

const Command &ExportCommand()
{
    static const Command command{
        {"export",
         "",
         "Writes the whole catalogue as JSON.",
         {},
         0,
         0,
         "{\"categories\": [{\"category\": GUID, \"plugins\": [PLUGIN...]}...]}, the categories in the\n"
         "order of the file and the plugins in sort order. Each PLUGIN holds \"plugin\",\n"
         "\"category\", \"company\", \"product\", \"copyright\", \"version\", \"sortOrder\" (2147483647\n"
         "without the SortOrder property), \"visibleNames\", \"descriptions\" and \"properties\"\n"
         "(objects of texts by key) and \"interfaces\" (an array of IIDs)."},
        Run};
    return command;
}

} // namespace zrpb
