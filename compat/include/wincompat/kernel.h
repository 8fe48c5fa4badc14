// Kernel: critical sections, interlocked operations, text conversion, modules, files and search, locale, messages.
#pragma once

#include "oaidl.h"
