// Shell path helpers (shlwapi). '/' and '\\' both separate components; PathAppendW joins with '/'.
#pragma once

#include "oaidl.h"

// The last "." of the last component, or the terminating NUL when that component has none.
STDAPI_(LPWSTR) PathFindExtensionW(LPCWSTR pszPath);
STDAPI_(LPWSTR) PathFindFileNameW(LPCWSTR pszPath);
// Removes the last component and its separator ("/" stays "/"); TRUE when something went.
STDAPI_(BOOL) PathRemoveFileSpecW(LPWSTR pszPath);
// pszPath holds MAX_PATH units; FALSE, with pszPath unchanged, when the result would not fit.
STDAPI_(BOOL) PathAppendW(LPWSTR pszPath, LPCWSTR pszMore);
STDAPI_(BOOL) PathRenameExtensionW(LPWSTR pszPath, LPCWSTR pszExt);
STDAPI_(BOOL) PathFileExistsW(LPCWSTR pszPath);
// FILE_ATTRIBUTE_DIRECTORY for a folder, FALSE otherwise.
STDAPI_(BOOL) PathIsDirectoryW(LPCWSTR pszPath);
STDAPI_(BOOL) PathIsRelativeW(LPCWSTR pszPath);
