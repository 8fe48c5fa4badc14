// CRegObject: the registrar that carries out registry scripts (kit/registry_script.h) in
// HKEY_CLASSES_ROOT and the other roots, through the system's registry functions.
//
// Registering creates every key the script names and sets its values; a ForceRemove key is
// first deleted with everything below it, a Delete key is only deleted. Unregistering walks
// the same keys deepest first: it deletes the values the script names and then the key,
// unless the key is marked NoRemove or still has subkeys that the script did not name (they
// belong to someone else). Keys and values the script names but the registry lacks are
// skipped.
//
// Every script is parsed completely before the registry is touched: a script that does not
// parse, or that uses a replacement that was not added, fails with kSyntaxError and writes
// nothing. A failing registry call ends the run with HRESULT_FROM_WIN32 of its error; what
// was written before it stays.
#pragma once

#include "kit/registry_script.h"

#include <string_view>

class CRegObject {
public:
    // DISP_E_EXCEPTION, the registrar's traditional code for a script it cannot read.
    static constexpr HRESULT kSyntaxError = static_cast<HRESULT>(0x80020009);

    // Names are matched without regard to case; adding a name again replaces its text.
    HRESULT AddReplacement(LPCOLESTR name, LPCOLESTR value) noexcept;

    HRESULT StringRegister(LPCOLESTR script) noexcept;
    HRESULT StringUnregister(LPCOLESTR script) noexcept;
    // The 8-bit text of a REGISTRY resource, in the ANSI code page; it needs no terminating NUL.
    HRESULT StringRegister(std::string_view script) noexcept;
    HRESULT StringUnregister(std::string_view script) noexcept;

private:
    HRESULT Run(const kit::WString &script, bool registering) noexcept;
    HRESULT Run(std::string_view script, bool registering) noexcept;

    kit::ScriptReplacements m_replacements;
};
