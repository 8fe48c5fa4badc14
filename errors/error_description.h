// The description service: texts for the module's own HRESULTs. Plain classes, not COM
// objects; nothing in the module's own paths asks them, they serve callers that want a text.
#pragma once

#include "kit/platform.h"

#include <map>

class IComErrorDescription {
public:
    virtual ~IComErrorDescription() = default;
    // The text of code as a new string, or an empty one when the code has none.
    virtual kit::WString GetErrorDescription(HRESULT code) const = 0;
};

class CComErrorDescriptionContainer : public IComErrorDescription {
public:
    kit::WString GetErrorDescription(HRESULT code) const override;

protected:
    // Add or replace: one text per code.
    void SetErrorDescription(HRESULT code, const kit::WString &text);

private:
    std::map<HRESULT, kit::WString> m_descriptions;
};

// Holds the table of error_texts/error_codes.h.
class CDefaultComErrorDescriptionContainer : public CComErrorDescriptionContainer {
public:
    CDefaultComErrorDescriptionContainer();
};

// The process-wide default container: built during static initialisation, before any
// client can reach the module, and only read afterwards, so it needs no lock.
const IComErrorDescription &DefaultComErrorDescriptions() noexcept;
