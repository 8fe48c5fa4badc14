// The test server's class and interface, shared by the module and the tests that activate it.
#pragma once

#include <windows.h>

// {5C0E7A41-9B2D-4E36-8F1A-3D6C2B7E9A14}
inline constexpr CLSID CLSID_CompatTestServer = {0x5C0E7A41, 0x9B2D, 0x4E36, {0x8F, 0x1A, 0x3D, 0x6C, 0x2B, 0x7E, 0x9A, 0x14}};
// {A3F1C2D4-6E58-4B7A-9C0D-E1F2A3B4C5D6}
inline constexpr IID IID_ICompatTestCounter = {0xA3F1C2D4, 0x6E58, 0x4B7A, {0x9C, 0x0D, 0xE1, 0xF2, 0xA3, 0xB4, 0xC5, 0xD6}};

constexpr LONG kCompatTestServerAnswer = 42;

struct ICompatTestCounter : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Answer(LONG *value) = 0;
};
