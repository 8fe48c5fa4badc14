// Runs a stretch of code in one thread locale and puts the caller's back afterwards, on
// every path. Registration runs in the system locale so that what it writes does not depend
// on the user who happens to run it.
#pragma once

#include "kit/platform.h"

namespace kit {

class [[nodiscard]] ThreadLocaleScope {
public:
    explicit ThreadLocaleScope(LCID locale) noexcept : m_saved(GetThreadLocale()) { SetThreadLocale(locale); }
    ThreadLocaleScope(const ThreadLocaleScope &) = delete;
    ThreadLocaleScope &operator=(const ThreadLocaleScope &) = delete;
    ~ThreadLocaleScope() { SetThreadLocale(m_saved); }

private:
    LCID m_saved;
};

} // namespace kit
