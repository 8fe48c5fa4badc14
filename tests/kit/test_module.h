// The module object of the kit's test program, with CProbe in its class table, and helpers
// the tests share.
#pragma once

#include "kit/dll_module.h"

#include <gtest/gtest.h>

class CKitTestModule : public CAtlDllModuleT<CKitTestModule> {
public:
    static std::span<kit::ClassTableEntry> GetObjectMap();
    HRESULT AddCommonRGSReplacements(CRegObject &) override { return S_OK; }
};

extern CKitTestModule g_testModule;

// The reference count of an object, read without changing it.
inline ULONG RefCount(IUnknown *object)
{
    object->AddRef();
    return object->Release();
}

// HRESULTs print as hexadecimal in failure messages.
struct Hr {
    HRESULT value;
    bool operator==(const Hr &) const = default;
};
inline void PrintTo(const Hr &hr, std::ostream *os)
{
    *os << "0x" << std::hex << static_cast<uint32_t>(hr.value);
}
#define EXPECT_HR(expected, expression) EXPECT_EQ(Hr{expected}, Hr{expression})
#define ASSERT_HR(expected, expression) ASSERT_EQ(Hr{expected}, Hr{expression})
