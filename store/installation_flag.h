// The installation-in-progress flag: non-zero while a bulk installation runs (set and
// cleared by install/), so that every store access reads the file afresh and sees what the
// previous module's registration wrote. Process-wide and not a counter; read without a lock.
#pragma once

#include "kit/platform.h"

#include <atomic>

extern std::atomic<LONG> g_installationInProgress;
