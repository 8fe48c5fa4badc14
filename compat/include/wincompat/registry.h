// Registry functions over the emulated HKEY_CLASSES_ROOT file.
#pragma once

#include "oaidl.h"
