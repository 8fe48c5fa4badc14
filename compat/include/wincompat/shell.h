// Shell path helpers (shlwapi).
#pragma once

#include "oaidl.h"
