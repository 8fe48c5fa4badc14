// C run-time functions on UTF-16 text.
#pragma once

#include "oaidl.h"
