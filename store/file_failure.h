// What a failure of the catalogue's files says beyond its code: which file and what was done
// with it ("cannot replace /opt/zr/ZRPluginBase.cfg: Access is denied."), for the error object
// of the interface method that meets it (kit::SetErrorDetail).
#pragma once

#include "error_texts/error_message.h"
#include "kit/error_info.h"

// Returns hr, after leaving the detail "<action> <path>: <the message text of hr>". action is
// ASCII ("cannot replace").
inline HRESULT FileFailure(HRESULT hr, const char *action, const kit::WString &path) noexcept
{
    try {
        kit::WString detail;
        for (const char *p = action; *p; ++p) detail.push_back(static_cast<WCHAR>(*p));
        detail += static_cast<WCHAR>(' ');
        detail += path;
        detail += OLESTR(": ");
        detail += HresultMessage(hr);
        kit::SetErrorDetail(hr, std::move(detail));
    } catch (...) {
        // The code alone still says what failed.
    }
    return hr;
}
