// The posix platform's stand-in for the Windows headers: one include gives every type and
// function of the platform that the code uses.
#pragma once

#include "wincompat/base.h"
#include "wincompat/hresult.h"
#include "wincompat/guid.h"
#include "wincompat/unknwn.h"
#include "wincompat/oaidl.h"
#include "wincompat/objbase.h"
#include "wincompat/kernel.h"
#include "wincompat/registry.h"
#include "wincompat/shell.h"
#include "wincompat/crt.h"
