// Win32 error codes and HRESULTs that the kernel, shell and C run-time parts of the platform
// report, beyond the common ones of hresult.h. Values are the Windows ones.
#pragma once

#include "hresult.h"

#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_WRITE_PROTECT 19L
#define ERROR_GEN_FAILURE 31L
#define ERROR_HANDLE_EOF 38L
#define ERROR_HANDLE_DISK_FULL 39L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_DISK_FULL 112L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_FILE_TOO_LARGE 223L
#define ERROR_DIRECTORY 267L
#define ERROR_MR_MID_NOT_FOUND 317L
#define ERROR_NOACCESS 998L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_FILE_INVALID 1006L
#define ERROR_TIMEOUT 1460L
#define ERROR_RESOURCE_LANG_NOT_FOUND 1815L

#define DISP_E_BADVARTYPE _HRESULT_TYPEDEF_(0x80020008L)
