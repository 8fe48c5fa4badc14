#include "errors/error_description.h"

#include "error_texts/error_codes.h"

kit::WString CComErrorDescriptionContainer::GetErrorDescription(HRESULT code) const
{
    auto found = m_descriptions.find(code);
    return found == m_descriptions.end() ? kit::WString() : found->second;
}

void CComErrorDescriptionContainer::SetErrorDescription(HRESULT code, const kit::WString &text)
{
    m_descriptions[code] = text;
}

CDefaultComErrorDescriptionContainer::CDefaultComErrorDescriptionContainer()
{
    for (const ErrorDescriptionRow &row : g_errorDescriptionTable) SetErrorDescription(row.code, row.text);
}

namespace {
// A namespace-scope object rather than a function-local one: it must exist from load to
// unload, not from first use.
const CDefaultComErrorDescriptionContainer g_defaultComErrorDescriptions;
} // namespace

const IComErrorDescription &DefaultComErrorDescriptions() noexcept { return g_defaultComErrorDescriptions; }
