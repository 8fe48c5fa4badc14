// A private copy of the built server in a fresh temporary folder, loaded as a client loads
// it, with its four exports; and small readers of HKEY_CLASSES_ROOT.
#pragma once

#include "kit/com_ptr.h"
#include "kit/handles.h"

#include <ZRPluginBase.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace moduletest {

using kit::WString;

struct ServerExports {
    HRESULT(STDAPICALLTYPE *getClassObject)(REFCLSID, REFIID, LPVOID *) = nullptr;
    HRESULT(STDAPICALLTYPE *canUnloadNow)() = nullptr;
    HRESULT(STDAPICALLTYPE *registerServer)() = nullptr;
    HRESULT(STDAPICALLTYPE *unregisterServer)() = nullptr;
};

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The folder holding the copy, its path with the module's file name, the loaded module.
    WString folder;
    // The fresh temporary folder the copy lies in, however deep: what TearDown removes.
    WString scratch;
    WString modulePath;
    HMODULE module = nullptr;
    ServerExports server;
    kit::Apartment apartment;
    // Set by a derived fixture's constructor: the copy then lies in folders nested deep enough
    // that its path is longer than MAX_PATH.
    bool longFolder = false;
};

// The registered class key of ZRPBRegistration and the AppID keys, below HKEY_CLASSES_ROOT.
extern const WString kClassKey;
extern const WString kAppIdKey;
extern const WString kAppIdNameKey;

std::optional<WString> ReadValue(const WString &key, const OLECHAR *name);
bool KeyExists(const WString &key);
void WriteValue(const WString &key, const OLECHAR *name, const WString &text);
void DeleteTree(const WString &key);

std::string Narrow(const WString &text);
WString Widen(const std::string &text);

} // namespace moduletest
