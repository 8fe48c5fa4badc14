// Giving one file the rights of another: its security descriptor (on posix the file's user,
// group and mode), as far as this process may set them.
#pragma once

#include "kit/platform.h"

// Copies from's owner, group and DACL to to; when the owner cannot be given, the group and
// the DACL; when the group cannot either, the DACL alone. S_OK, or the failure of the last try
// (or of reading from's descriptor).
HRESULT CopyFileRights(const kit::WString &from, const kit::WString &to);

// The same for a file that replaces from, or copies it: the DACL alone does not do when the
// group cannot be given and from's group may do more than everyone else, since the group's
// members would be shut out. Then HRESULT_FROM_WIN32(ERROR_INVALID_PRIMARY_GROUP), and the
// caller does not put to in place (a folder whose set-group-ID bit is set gives every new file
// its group, which is the cure).
HRESULT KeepFileRights(const kit::WString &from, const kit::WString &to);
