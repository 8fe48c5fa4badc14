// Giving one file the rights of another: its security descriptor (on posix the file's user,
// group and mode), as far as this process may set them.
#pragma once

#include "kit/platform.h"

// Copies from's owner, group and DACL to to; when the owner cannot be given, the group and
// the DACL; when the group cannot either, the DACL alone. S_OK, or the failure of the last try
// (or of reading from's descriptor).
HRESULT CopyFileRights(const kit::WString &from, const kit::WString &to);
