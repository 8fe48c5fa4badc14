// Locale identifiers: the system and the user are English (United States); each thread has
// its own locale, starting as the user's.
#include <windows.h>

#include "platform_error.h"

namespace {

constexpr LCID kEnglishUnitedStates = 0x0409;

thread_local LCID t_threadLocale = kEnglishUnitedStates;

} // namespace

STDAPI_(LCID) GetSystemDefaultLCID() { return kEnglishUnitedStates; }
STDAPI_(LCID) GetUserDefaultLCID() { return kEnglishUnitedStates; }
STDAPI_(LANGID) GetSystemDefaultLangID() { return LANGIDFROMLCID(kEnglishUnitedStates); }
STDAPI_(LANGID) GetUserDefaultLangID() { return LANGIDFROMLCID(kEnglishUnitedStates); }

STDAPI_(LCID) GetThreadLocale() { return t_threadLocale; }

// The default pseudo-locales stand for the locale they name; a locale without a language is
// refused, as is a sort identifier that does not exist.
STDAPI_(BOOL) SetThreadLocale(LCID Locale)
{
    if (Locale == LOCALE_USER_DEFAULT || Locale == LOCALE_SYSTEM_DEFAULT) Locale = kEnglishUnitedStates;
    if (PRIMARYLANGID(LANGIDFROMLCID(Locale)) == LANG_NEUTRAL || (Locale >> 20) != 0)
        return wincompat::FailWith(ERROR_INVALID_PARAMETER);
    t_threadLocale = Locale;
    return TRUE;
}
