// The zrpb program: the platform hands over the arguments, the tool does the rest.
#include "tools/zrpb/commands.h"
#include "tools/zrpb/process.h"

int main(int argc, char **argv)
{
    zrpb::PrepareStandardStreams();
    zrpb::ReportFileSizeLimit();
    return zrpb::RunTool(zrpb::ProgramArguments(argc, argv));
}
