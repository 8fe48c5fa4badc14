// Registry functions over the emulated registry file, with the Windows signatures, value
// types, access masks and predefined keys. HKEY is opaque: a predefined key or a handle
// that RegCreateKeyExW or RegOpenKeyExW handed out.
#pragma once

#include "oaidl.h"

typedef LONG LSTATUS;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;
typedef LONG *PLONG;

// Only pointers to these cross the registry functions; their layouts belong to the kernel
// header, so they are named by tag here.
struct _SECURITY_ATTRIBUTES;
struct _FILETIME;
typedef struct _SECURITY_ATTRIBUTES *LPSECURITY_ATTRIBUTES;
typedef struct _FILETIME *PFILETIME;

#define HKEY_CLASSES_ROOT ((HKEY)(intptr_t)(LONG)0x80000000)
#define HKEY_CURRENT_USER ((HKEY)(intptr_t)(LONG)0x80000001)
#define HKEY_LOCAL_MACHINE ((HKEY)(intptr_t)(LONG)0x80000002)
#define HKEY_USERS ((HKEY)(intptr_t)(LONG)0x80000003)
#define HKEY_CURRENT_CONFIG ((HKEY)(intptr_t)(LONG)0x80000005)

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE 0x20019
#define KEY_ALL_ACCESS 0xF003F

#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_OPTION_VOLATILE 0x00000001
#define REG_CREATED_NEW_KEY 0x00000001
#define REG_OPENED_EXISTING_KEY 0x00000002

#ifndef ERROR_BAD_PATHNAME
#define ERROR_BAD_PATHNAME 161L
#endif
#ifndef ERROR_NOACCESS
#define ERROR_NOACCESS 998L
#endif

EXTERN_C WINCOMPAT_API LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                               DWORD dwOptions, REGSAM samDesired,
                                               LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                                               LPDWORD lpdwDisposition);
EXTERN_C WINCOMPAT_API LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
EXTERN_C WINCOMPAT_API LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                             PHKEY phkResult);
EXTERN_C WINCOMPAT_API LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
EXTERN_C WINCOMPAT_API LSTATUS RegCloseKey(HKEY hKey);
// From now on, in this process, hKey (a predefined key) stands for the key hNewHKey names (the
// handle may be closed afterwards); a null hNewHKey restores it. As on Windows, COM activation
// reads the hives themselves and sees no override.
EXTERN_C WINCOMPAT_API LSTATUS RegOverridePredefKey(HKEY hKey, HKEY hNewHKey);
EXTERN_C WINCOMPAT_API LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                                              const BYTE *lpData, DWORD cbData);
EXTERN_C WINCOMPAT_API LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved,
                                                LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
EXTERN_C WINCOMPAT_API LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
EXTERN_C WINCOMPAT_API LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
EXTERN_C WINCOMPAT_API LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
EXTERN_C WINCOMPAT_API LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                                             LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                                             PFILETIME lpftLastWriteTime);
EXTERN_C WINCOMPAT_API LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName,
                                             LPDWORD lpcchValueName, LPDWORD lpReserved, LPDWORD lpType,
                                             LPBYTE lpData, LPDWORD lpcbData);
EXTERN_C WINCOMPAT_API LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                                LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen,
                                                LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                                                LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                                LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime);
