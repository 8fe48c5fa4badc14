// The lean plugin module (lean_plugin.h). In DllInstall(TRUE) it commits its description and
// records "lean|<its file name>" (install_record.h); DllInstall(FALSE) removes it again.
#include "tests/install/modules/install_record.h"
#include "tests/install/modules/lean_plugin.h"

#include "kit/com_boundary.h"
#include "kit/bstr.h"
#include "kit/com_ptr.h"
#include "kit/text_conversion.h"

#include <ZRPluginBase.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using kit::BString;

const IID IID_ILeanSource = {0x1EA4F00D, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
const IID IID_ILeanSeeking = {0x1EA4F00D, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};

std::string OwnFileName()
{
    const std::string path = kit::ToUtf8(install_test::OwnModulePath());
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

kit::ComPtr<IZRPBRegistration> NewService(HRESULT &hr)
{
    kit::ComPtr<IZRPBRegistration> service;
    hr = CoCreateInstance(CLSID_ZRPBRegistration, nullptr, CLSCTX_INPROC_SERVER, IID_IZRPBRegistration,
                          service.AsOut());
    return service;
}

HRESULT Describe(IZRPBPluginRegistration *plugin, const std::string &name)
{
    const kit::WString wideName = kit::FromUtf8(name);
    ZRPB_RETURN_IF_FAILED(plugin->SetCompany(BString(OLESTR("Lean Plugin Works")).Get()));
    ZRPB_RETURN_IF_FAILED(plugin->SetProduct(BString(OLESTR("Lean Media Framework")).Get()));
    ZRPB_RETURN_IF_FAILED(plugin->SetCopyright(BString(OLESTR("(c) Lean Plugin Works")).Get()));
    ZRPB_RETURN_IF_FAILED(plugin->SetVersion(BString(OLESTR("1.0.0")).Get()));
    ZRPB_RETURN_IF_FAILED(plugin->SetVisibleName(BString(OLESTR("en")).Get(), BString(wideName).Get()));
    ZRPB_RETURN_IF_FAILED(plugin->SetVisibleName(BString(OLESTR("de")).Get(), BString(wideName).Get()));
    ZRPB_RETURN_IF_FAILED(
        plugin->SetDescription(BString(OLESTR("en")).Get(), BString(OLESTR("A lean plugin for measurements")).Get()));
    ZRPB_RETURN_IF_FAILED(
        plugin->SetDescription(BString(OLESTR("de")).Get(), BString(OLESTR("Ein schlankes Plugin zum Messen")).Get()));
    ZRPB_RETURN_IF_FAILED(plugin->SetProperty(BString(OLESTR("SortOrder")).Get(), BString(OLESTR("10")).Get()));
    ZRPB_RETURN_IF_FAILED(plugin->AddInterface(IID_ILeanSource));
    return plugin->AddInterface(IID_ILeanSeeking);
}

// Whether the variable names the ordinal of this installation.
bool IsMyTurn(const char *variable, int ordinal)
{
    const char *value = std::getenv(variable);
    return value && *value && std::atoi(value) == ordinal;
}

int RecordedLines()
{
    const char *file = std::getenv(install_test::RecordVariable);
    if (!file || !*file) return 0;
    int lines = 0;
    if (FILE *record = std::fopen(file, "rb")) {
        for (int c; (c = std::fgetc(record)) != EOF;) lines += c == '\n';
        std::fclose(record);
    }
    return lines;
}

void WaitForFile(const char *path)
{
    if (!path) return;
    for (int waited = 0; waited < 30000; waited += 10) {
        if (FILE *file = std::fopen(path, "rb")) {
            std::fclose(file);
            return;
        }
        Sleep(10);
    }
}

HRESULT Install()
{
    const std::string name = OwnFileName();
    HRESULT hr;
    const kit::ComPtr<IZRPBRegistration> service = NewService(hr);
    ZRPB_RETURN_IF_FAILED(hr);
    kit::ComPtr<IZRPBPluginRegistration> plugin;
    ZRPB_RETURN_IF_FAILED(
        service->CreatePluginRegistration(install_test::LeanPluginId(name), install_test::CATID_Lean, &plugin));
    ZRPB_RETURN_IF_FAILED(Describe(plugin.Get(), name));
    ZRPB_RETURN_IF_FAILED(plugin->Commit());

    const int ordinal = RecordedLines() + 1;
    install_test::AppendRecord("lean|" + name);
    if (IsMyTurn(install_test::LeanExitAtVariable, ordinal)) std::_Exit(3);
    if (IsMyTurn(install_test::LeanPauseAtVariable, ordinal)) Sleep(install_test::LeanPauseMilliseconds);
    if (IsMyTurn(install_test::LeanWaitAtVariable, ordinal)) WaitForFile(std::getenv(install_test::LeanWaitForVariable));
    // As a module that loads codec libraries or probes hardware in its DllInstall takes time.
    if (const char *delay = std::getenv(install_test::LeanDelayVariable)) Sleep(static_cast<DWORD>(std::atoi(delay)));
    return S_OK;
}

HRESULT Uninstall()
{
    HRESULT hr;
    const kit::ComPtr<IZRPBRegistration> service = NewService(hr);
    ZRPB_RETURN_IF_FAILED(hr);
    return service->RemovePluginRegistration(install_test::LeanPluginId(OwnFileName()), install_test::CATID_Lean);
}

} // namespace

STDAPI DllInstall(BOOL bInstall, LPCWSTR)
{
    return kit::ComBoundary(bInstall ? Install : Uninstall);
}
