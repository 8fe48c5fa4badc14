// The module's own failure codes and their description texts. No interface method returns
// them; they exist for the description service (errors/error_description.h), which holds this
// table in the default container, and for the texts of reports (error_message.h).
#pragma once

#include "error_texts/platform.h"

#include <cstddef>

constexpr HRESULT ZR_E_ELEMENT_NOT_FOUND = static_cast<HRESULT>(0x80040001);
constexpr HRESULT ZR_E_ELEMENT_EXISTS = static_cast<HRESULT>(0x80040002);
constexpr HRESULT ZR_E_CANNOT_SEEK = static_cast<HRESULT>(0x80040003);
constexpr HRESULT ZR_E_TIMED_OUT = static_cast<HRESULT>(0x80040004);
constexpr HRESULT ZR_E_CONTAINER_EMPTY = static_cast<HRESULT>(0x80040005);
constexpr HRESULT ZR_E_OUT_OF_RANGE = static_cast<HRESULT>(0x80040006);
constexpr HRESULT ZR_E_CATASTROPHIC = static_cast<HRESULT>(0x8004FFFF);

struct ErrorDescriptionRow {
    HRESULT code;
    const WCHAR *text;
};

// In the order in which the default container adds them.
extern const ErrorDescriptionRow g_errorDescriptionTable[7];
constexpr size_t g_errorDescriptionCount = 7;
