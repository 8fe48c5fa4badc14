// Registration as a setup program does it: the system's regsvr32 in a process of its own.
#include "tests/module/module_fixture.h"

namespace moduletest {
namespace {

class Regsvr32Test : public ServerFixture {};

DWORD RunAndWait(const WString &commandLine)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    WString line = commandLine;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return GetLastError() | 0x10000000;
    const kit::KernelHandle thread(process.hThread);
    const kit::KernelHandle child(process.hProcess);
    WaitForSingleObject(child.Get(), 60000);
    DWORD status = 1;
    GetExitCodeProcess(child.Get(), &status);
    return status;
}

TEST_F(Regsvr32Test, RegistersTheClassAndTheProxiesAndUnregistersThem)
{
    ASSERT_EQ(RunAndWait(L"regsvr32.exe /s \"" + modulePath + L"\""), 0u);
    EXPECT_EQ(ReadValue(kClassKey + L"\\InprocServer32", nullptr), modulePath);
    EXPECT_EQ(ReadValue(kClassKey + L"\\InprocServer32", L"ThreadingModel"), WString(L"Free"));
    EXPECT_EQ(ReadValue(kAppIdKey, nullptr), WString(L"ZRPluginBase"));
    // Every interface is marshalled by the module's own proxies.
    for (const WString iid : {L"{E15561B8-69C4-43EE-9150-E950D8C1EFB8}", L"{61B9AC6F-1FDA-4D85-B8E5-BD5E130E87DE}",
                              L"{557498BB-E052-4B6A-963E-AF101E40D1AC}", L"{6D702AEB-2CC7-4B4D-871A-E87BC8E7E2B6}",
                              L"{153F207A-D57C-4DCA-8CA8-111FB5097879}", L"{A46E8D4E-DC86-4D5F-94AC-006D248DCCBE}"}) {
        std::optional<WString> proxy = ReadValue(L"Interface\\" + iid + L"\\ProxyStubClsid32", nullptr);
        ASSERT_TRUE(proxy) << Narrow(iid);
        EXPECT_TRUE(KeyExists(L"CLSID\\" + *proxy + L"\\InprocServer32")) << Narrow(*proxy);
    }

    ASSERT_EQ(RunAndWait(L"regsvr32.exe /s /u \"" + modulePath + L"\""), 0u);
    EXPECT_FALSE(KeyExists(kClassKey));
    EXPECT_FALSE(KeyExists(kAppIdKey));
    EXPECT_FALSE(KeyExists(L"Interface\\{E15561B8-69C4-43EE-9150-E950D8C1EFB8}"));
}

} // namespace
} // namespace moduletest
