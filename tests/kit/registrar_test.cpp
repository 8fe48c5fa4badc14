// The registrar against the system registry: the module's two registration scripts (with a
// scratch CLSID, AppID and module key name), their register and unregister semantics, the
// script grammar, and scripts that must write nothing.
#include "kit/registrar.h"
#include "kit/handles.h"
#include "kit/registry_script.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using kit::WString;

const WString kAppId = OLESTR("{C47D2E81-5F3A-4B96-8E1C-2A7B9D0E3F45}");
const WString kClsid = OLESTR("{3f6a9c12-84b7-4e2d-a1c5-6b8d9e0f1a2b}");
const WString kModuleKey = OLESTR("ZRPBRegistrarTest.DLL");
const WString kScratch = OLESTR("ZRPBRegistrarTest");
// A path with a quote in it, as a user's folder may have.
const WString kModulePath = OLESTR("C:\\Users\\O'Brien\\ZR Plugins\\ZRPluginBase.dll");

const WString kAppIdKey = OLESTR("AppID\\") + kAppId;
const WString kModuleAppIdKey = OLESTR("AppID\\") + kModuleKey;
const WString kClassKey = OLESTR("CLSID\\") + kClsid;
const WString kServerKey = kClassKey + OLESTR("\\InprocServer32");

struct Line {
    int tabs;
    WString text;
};

// The layout of the REGISTRY resources: tab-indented lines, each ended by CR LF.
WString Script(const std::vector<Line> &lines)
{
    WString text;
    for (const Line &line : lines) text += WString(line.tabs, OLESTR('\t')) + line.text + OLESTR("\r\n");
    return text;
}

WString AppIdScript()
{
    return Script({
        {0, OLESTR("HKCR")},
        {0, OLESTR("{")},
        {1, OLESTR("NoRemove AppID")},
        {1, OLESTR("{")},
        {2, OLESTR("'%APPID%' = s 'ZRPluginBase'")},
        {2, OLESTR("'") + kModuleKey + OLESTR("'")},
        {2, OLESTR("{")},
        {3, OLESTR("val AppID = s '%APPID%'")},
        {2, OLESTR("}")},
        {1, OLESTR("}")},
        {0, OLESTR("}")},
    });
}

WString ClassScript()
{
    return Script({
        {0, OLESTR("HKCR")},
        {0, OLESTR("{")},
        {1, OLESTR("NoRemove CLSID")},
        {1, OLESTR("{")},
        {2, OLESTR("ForceRemove ") + kClsid + OLESTR(" = s 'ZRPBRegistration Class'")},
        {2, OLESTR("{")},
        {3, OLESTR("InprocServer32 = s '%MODULE%'")},
        {3, OLESTR("{")},
        {4, OLESTR("val ThreadingModel = s 'Free'")},
        {3, OLESTR("}")},
        {3, OLESTR("val AppID = s '%APPID%'")},
        {2, OLESTR("}")},
        {1, OLESTR("}")},
        {0, OLESTR("}")},
    });
}

WString DoubledQuotes(const WString &text)
{
    WString out;
    for (WCHAR c : text) {
        out += c;
        if (c == OLESTR('\'')) out += c;
    }
    return out;
}

bool KeyExists(const WString &path)
{
    kit::RegistryKey key;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
}

std::vector<WString> Subkeys(const WString &path)
{
    std::vector<WString> names;
    kit::RegistryKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

struct Data {
    DWORD type;
    std::vector<BYTE> bytes;
    bool operator==(const Data &other) const { return type == other.type && bytes == other.bytes; }
};

Data Sz(const WString &text)
{
    const BYTE *begin = reinterpret_cast<const BYTE *>(text.c_str());
    return Data{REG_SZ, std::vector<BYTE>(begin, begin + (text.size() + 1) * sizeof(WCHAR))};
}

// Every value of a key, by name ("" for the default value).
std::map<WString, Data> Values(const WString &path)
{
    std::map<WString, Data> values;
    kit::RegistryKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD length = 256, type = 0;
        BYTE data[1024];
        DWORD size = sizeof data;
        if (RegEnumValueW(key.Get(), i, name, &length, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        values[WString(name, length)] = Data{type, std::vector<BYTE>(data, data + size)};
    }
    return values;
}

void AddByHand(const WString &path, const WString &valueName)
{
    kit::RegistryKey key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    if (valueName.empty()) return;
    Data data = Sz(OLESTR("by hand"));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key.Get(), valueName.c_str(), 0, data.type, data.bytes.data(),
                                            static_cast<DWORD>(data.bytes.size())));
}

class RegistrarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clean();
        ASSERT_EQ(S_OK, m_registrar.AddReplacement(OLESTR("APPID"), kAppId.c_str()));
        ASSERT_EQ(S_OK, m_registrar.AddReplacement(OLESTR("Module"), DoubledQuotes(kModulePath).c_str()));
        ASSERT_EQ(S_OK, m_registrar.AddReplacement(OLESTR("Module_Raw"), DoubledQuotes(kModulePath).c_str()));
    }
    void TearDown() override { Clean(); }

    static void Clean()
    {
        for (const WString &path : {kAppIdKey, kModuleAppIdKey, kClassKey, kScratch})
            RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
    }

    HRESULT RegisterBoth()
    {
        HRESULT hr = m_registrar.StringRegister(AppIdScript().c_str());
        return FAILED(hr) ? hr : m_registrar.StringRegister(ClassScript().c_str());
    }
    HRESULT UnregisterBoth()
    {
        HRESULT hr = m_registrar.StringUnregister(ClassScript().c_str());
        return FAILED(hr) ? hr : m_registrar.StringUnregister(AppIdScript().c_str());
    }

    CRegObject m_registrar;
};

TEST_F(RegistrarTest, RegisterWritesExactlyTheListedValues)
{
    ASSERT_EQ(S_OK, RegisterBoth());

    struct Expected {
        WString key;
        std::map<WString, Data> values;
        std::vector<WString> subkeys;
    };
    const Expected expected[] = {
        {kAppIdKey, {{OLESTR(""), Sz(OLESTR("ZRPluginBase"))}}, {}},
        {kModuleAppIdKey, {{OLESTR("AppID"), Sz(kAppId)}}, {}},
        {kClassKey,
         {{OLESTR(""), Sz(OLESTR("ZRPBRegistration Class"))}, {OLESTR("AppID"), Sz(kAppId)}},
         {OLESTR("InprocServer32")}},
        // The quotes were doubled only for the script: the path is written as it is.
        {kServerKey, {{OLESTR(""), Sz(kModulePath)}, {OLESTR("ThreadingModel"), Sz(OLESTR("Free"))}}, {}},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(std::string(e.key.begin(), e.key.end()));
        EXPECT_EQ(e.values, Values(e.key));
        EXPECT_EQ(e.subkeys, Subkeys(e.key));
    }
}

TEST_F(RegistrarTest, ReRegisteringReplacesTheForceRemoveTreeOnly)
{
    ASSERT_EQ(S_OK, RegisterBoth());
    AddByHand(kClassKey, OLESTR("HandAdded"));
    AddByHand(kClassKey + OLESTR("\\HandAddedKey"), OLESTR(""));
    AddByHand(kAppIdKey, OLESTR("HandAdded"));

    ASSERT_EQ(S_OK, RegisterBoth());
    EXPECT_EQ(0u, Values(kClassKey).count(OLESTR("HandAdded")));
    EXPECT_EQ(std::vector<WString>{OLESTR("InprocServer32")}, Subkeys(kClassKey));
    EXPECT_EQ(2u, Values(kClassKey).size());
    EXPECT_EQ(Sz(OLESTR("by hand")), Values(kAppIdKey)[OLESTR("HandAdded")]);
    EXPECT_EQ(Sz(OLESTR("ZRPluginBase")), Values(kAppIdKey)[OLESTR("")]);
}

TEST_F(RegistrarTest, UnregisterRemovesTheEntriesButNotTheNoRemoveKeys)
{
    ASSERT_EQ(S_OK, RegisterBoth());
    ASSERT_EQ(S_OK, UnregisterBoth());
    for (const WString &gone : {kAppIdKey, kModuleAppIdKey, kClassKey})
        EXPECT_FALSE(KeyExists(gone)) << std::string(gone.begin(), gone.end());
    EXPECT_TRUE(KeyExists(OLESTR("CLSID")));
    EXPECT_TRUE(KeyExists(OLESTR("AppID")));

    // Nothing left to remove is no failure.
    EXPECT_EQ(S_OK, UnregisterBoth());
}

TEST_F(RegistrarTest, UnregisterLeavesKeysThatHoldForeignSubkeys)
{
    ASSERT_EQ(S_OK, RegisterBoth());
    AddByHand(kClassKey + OLESTR("\\Foreign"), OLESTR(""));
    ASSERT_EQ(S_OK, UnregisterBoth());

    EXPECT_EQ(std::vector<WString>{OLESTR("Foreign")}, Subkeys(kClassKey));
    EXPECT_EQ(0u, Values(kClassKey).count(OLESTR("AppID"))) << "named values go all the same";
    EXPECT_FALSE(KeyExists(kServerKey));
    EXPECT_FALSE(KeyExists(kAppIdKey));
}

TEST_F(RegistrarTest, EightBitScriptsNeedNoTerminator)
{
    std::string text = "HKCR { ZRPBRegistrarTest = s 'eight-bit' }garbage";
    EXPECT_EQ(S_OK, m_registrar.StringRegister(std::string_view(text.data(), text.size() - 7)));
    EXPECT_EQ(Sz(OLESTR("eight-bit")), Values(kScratch)[OLESTR("")]);
    EXPECT_EQ(S_OK, m_registrar.StringUnregister(std::string_view(text.data(), text.size() - 7)));
    EXPECT_FALSE(KeyExists(kScratch));
}

struct GrammarCase {
    const char *what;
    const OLECHAR *script;
    WString key;       // below HKCR
    WString valueName; // "" for the default value
    Data expected;
};

Data Dword(DWORD value)
{
    const BYTE *bytes = reinterpret_cast<const BYTE *>(&value);
    return Data{REG_DWORD, std::vector<BYTE>(bytes, bytes + 4)};
}

TEST_F(RegistrarTest, ScriptGrammar)
{
    ASSERT_EQ(S_OK, m_registrar.AddReplacement(OLESTR("Percent"), OLESTR("100%")));
    const GrammarCase cases[] = {
        {"doubled quote", OLESTR("HKCR { ZRPBRegistrarTest = s 'it''s' }"), OLESTR("ZRPBRegistrarTest"), OLESTR(""),
         Sz(OLESTR("it's"))},
        {"percent sign", OLESTR("HKCR { ZRPBRegistrarTest = s '50%%' }"), OLESTR("ZRPBRegistrarTest"), OLESTR(""),
         Sz(OLESTR("50%"))},
        {"replacement name in any case", OLESTR("HKCR { ZRPBRegistrarTest = s '%percent%' }"),
         OLESTR("ZRPBRegistrarTest"), OLESTR(""), Sz(OLESTR("100%"))},
        {"replacement in a key name", OLESTR("HKEY_CLASSES_ROOT { ZRPBRegistrarTest { '%APPID%' = s 'x' } }"),
         kScratch + OLESTR("\\") + kAppId, OLESTR(""), Sz(OLESTR("x"))},
        {"quoted keyword as a name", OLESTR("hkcr { ZRPBRegistrarTest { val 'val' = s 'v' } }"),
         OLESTR("ZRPBRegistrarTest"), OLESTR("val"), Sz(OLESTR("v"))},
        {"decimal dword", OLESTR("HKCR { ZRPBRegistrarTest { val N = d '4096' } }"), OLESTR("ZRPBRegistrarTest"),
         OLESTR("N"), Dword(4096)},
        {"hex dword, bare", OLESTR("HKCR { ZRPBRegistrarTest { val N = d 0xFFFFFFFF } }"),
         OLESTR("ZRPBRegistrarTest"), OLESTR("N"), Dword(0xFFFFFFFF)},
        {"binary", OLESTR("HKCR { ZRPBRegistrarTest { val B = b '00ff10' } }"), OLESTR("ZRPBRegistrarTest"),
         OLESTR("B"), Data{REG_BINARY, {0x00, 0xFF, 0x10}}},
        {"expandable string", OLESTR("HKCR { ZRPBRegistrarTest { val E = e '%%SystemRoot%%' } }"),
         OLESTR("ZRPBRegistrarTest"), OLESTR("E"), Data{REG_EXPAND_SZ, Sz(OLESTR("%SystemRoot%")).bytes}},
    };
    for (const GrammarCase &c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, kScratch.c_str());
        ASSERT_EQ(S_OK, m_registrar.StringRegister(c.script));
        EXPECT_EQ(c.expected, Values(c.key)[c.valueName]);
    }
}

TEST_F(RegistrarTest, DeleteRemovesAKeyWhenRegistering)
{
    AddByHand(kScratch + OLESTR("\\Old\\Deeper"), OLESTR("v"));
    ASSERT_EQ(S_OK, m_registrar.StringRegister(OLESTR("HKCR { NoRemove ZRPBRegistrarTest { Delete Old } }")));
    EXPECT_TRUE(KeyExists(kScratch));
    EXPECT_FALSE(KeyExists(kScratch + OLESTR("\\Old")));
    EXPECT_EQ(S_OK, m_registrar.StringRegister(OLESTR("HKCR { NoRemove ZRPBRegistrarTest { Delete Old } }")))
        << "deleting what is not there";
}

TEST_F(RegistrarTest, MalformedScriptsFailAndWriteNothing)
{
    // Each starts with a well-formed part that would write the scratch key if it ran.
    const WString good = OLESTR("HKCR { ZRPBRegistrarTest = s 'written' } ");
    const std::pair<const char *, WString> cases[] = {
        {"unclosed block", good + OLESTR("HKCR { ZRPBRegistrarTest2 {")},
        {"extra closing brace", good + OLESTR("}")},
        {"unknown root", good + OLESTR("HKEY_NOWHERE { X }")},
        {"unknown replacement", good + OLESTR("HKCR { '%NOSUCH%' }")},
        {"unclosed replacement", good + OLESTR("HKCR { '50%' }")},
        {"unclosed quote", good + OLESTR("HKCR { 'open }")},
        {"no value type", good + OLESTR("HKCR { X = 'text' }")},
        {"unknown value type", good + OLESTR("HKCR { X = z 'text' }")},
        {"val without =", good + OLESTR("HKCR { X { val Name s 'text' } }")},
        {"string not quoted", good + OLESTR("HKCR { X = s text }")},
        {"number out of range", good + OLESTR("HKCR { X { val N = d 4294967296 } }")},
        {"odd binary digits", good + OLESTR("HKCR { X { val B = b '0ff' } }")},
        {"keyword as bare name", good + OLESTR("HKCR { NoRemove ForceRemove }")},
        {"value at root level", good + OLESTR("HKCR { val X = s 'x' }")},
        {"empty name", good + OLESTR("HKCR { '' = s 'x' }")},
    };
    for (const auto &[what, script] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(CRegObject::kSyntaxError, m_registrar.StringRegister(script.c_str()));
        EXPECT_EQ(CRegObject::kSyntaxError, m_registrar.StringUnregister(script.c_str()));
        EXPECT_FALSE(KeyExists(kScratch));
    }
    EXPECT_EQ(static_cast<HRESULT>(0x80020009), CRegObject::kSyntaxError);
}

// Keys nest as deep as the registry allows and no deeper; a script nested far deeper must
// fail instead of exhausting the parser's stack.
TEST(RegistryScript, NestingIsLimitedToTheRegistrysDepth)
{
    auto nested = [](size_t depth) {
        WString script = OLESTR("HKCR {");
        for (size_t i = 0; i < depth; ++i) script += OLESTR(" k {");
        for (size_t i = 0; i < depth; ++i) script += OLESTR(" }");
        return script + OLESTR(" }");
    };
    kit::Script parsed;
    ASSERT_TRUE(kit::ParseScript(nested(512), {}, parsed));
    const kit::ScriptKey *key = &parsed.at(0).keys.at(0);
    size_t depth = 1;
    for (; !key->subkeys.empty(); key = &key->subkeys.front()) ++depth;
    EXPECT_EQ(depth, 512u);
    EXPECT_FALSE(kit::ParseScript(nested(513), {}, parsed));
    EXPECT_TRUE(parsed.empty());
    EXPECT_FALSE(kit::ParseScript(nested(200000), {}, parsed));
}

TEST_F(RegistrarTest, ArgumentsAndRegistryFailuresAreReported)
{
    EXPECT_EQ(E_INVALIDARG, m_registrar.AddReplacement(nullptr, OLESTR("x")));
    EXPECT_EQ(E_INVALIDARG, m_registrar.AddReplacement(OLESTR("x"), nullptr));
    EXPECT_EQ(E_INVALIDARG, m_registrar.StringRegister(static_cast<LPCOLESTR>(nullptr)));
    EXPECT_EQ(E_INVALIDARG, m_registrar.StringUnregister(static_cast<LPCOLESTR>(nullptr)));
    EXPECT_EQ(S_OK, m_registrar.StringRegister(OLESTR("")));

    // A key name longer than the registry allows fails in the registry, after the keys before it.
    WString script = OLESTR("HKCR { ZRPBRegistrarTest { First } ZRPBRegistrarTest { ") + WString(300, OLESTR('k')) +
                     OLESTR(" } }");
    HRESULT hr = m_registrar.StringRegister(script.c_str());
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(FACILITY_WIN32, HRESULT_FACILITY(hr)) << std::hex << hr;
    EXPECT_TRUE(KeyExists(kScratch + OLESTR("\\First"))) << "what was written before stays";

    CRegObject withoutReplacements;
    EXPECT_EQ(CRegObject::kSyntaxError, withoutReplacements.StringRegister(ClassScript().c_str()));
    EXPECT_FALSE(KeyExists(kClassKey));
}

} // namespace
