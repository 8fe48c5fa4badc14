// The kinds of handle the project holds, each as a traits type for kit::ScopedHandle, and the
// holder's name for each kind.
#pragma once

#include "kit/platform.h"
#include "kit/scoped_handle.h"

namespace kit {

// A file search of FindFirstFileW, closed with FindClose. A failed search is
// INVALID_HANDLE_VALUE.
struct FindHandleTraits {
    using Value = HANDLE;
    static Value Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Value v) noexcept { return v != INVALID_HANDLE_VALUE && v != nullptr; }
    static void Close(Value v) noexcept { FindClose(v); }
};
using FindHandle = ScopedHandle<FindHandleTraits>;

// A kernel object handle (a process, a thread, a file), closed with CloseHandle. Functions
// disagree on what a failure gives (null or INVALID_HANDLE_VALUE), so neither is closed.
struct KernelHandleTraits {
    using Value = HANDLE;
    static Value Invalid() noexcept { return nullptr; }
    static bool IsValid(Value v) noexcept { return v != INVALID_HANDLE_VALUE && v != nullptr; }
    static void Close(Value v) noexcept { CloseHandle(v); }
};
using KernelHandle = ScopedHandle<KernelHandleTraits>;

// A file opened with CreateFileW, closed with CloseHandle. A failed open is
// INVALID_HANDLE_VALUE.
struct FileHandleTraits {
    using Value = HANDLE;
    static Value Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Value v) noexcept { return v != INVALID_HANDLE_VALUE && v != nullptr; }
    static void Close(Value v) noexcept { CloseHandle(v); }
};

// One reference on a loaded module, given back with FreeLibrary.
struct ModuleHandleTraits {
    using Value = HMODULE;
    static Value Invalid() noexcept { return nullptr; }
    static bool IsValid(Value v) noexcept { return v != nullptr; }
    static void Close(Value v) noexcept { FreeLibrary(v); }
};
using ModuleHandle = ScopedHandle<ModuleHandleTraits>;

// The export name of a module as a function of type F, or null.
template <class F>
F ModuleExport(HMODULE module, const char *name) noexcept
{
    // Through a plain function type: an exported address carries no signature of its own.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// An open registry key, closed with RegCloseKey.
struct RegistryKeyTraits {
    using Value = HKEY;
    static Value Invalid() noexcept { return nullptr; }
    static bool IsValid(Value v) noexcept { return v != nullptr; }
    static void Close(Value v) noexcept { RegCloseKey(v); }
};
using RegistryKey = ScopedHandle<RegistryKeyTraits>;

// A buffer the system allocated with LocalAlloc for the caller (FormatMessageW with
// FORMAT_MESSAGE_ALLOCATE_BUFFER, CommandLineToArgvW), given back with LocalFree.
template <class T>
struct LocalMemoryTraits {
    using Value = T *;
    static Value Invalid() noexcept { return nullptr; }
    static bool IsValid(Value v) noexcept { return v != nullptr; }
    static void Close(Value v) noexcept { LocalFree(reinterpret_cast<HLOCAL>(v)); }
};
template <class T>
using LocalMemory = ScopedHandle<LocalMemoryTraits<T>>;

// A block from the COM task allocator (the text StringFromCLSID hands out), given back with
// CoTaskMemFree.
template <class T>
struct TaskMemoryTraits {
    using Value = T *;
    static Value Invalid() noexcept { return nullptr; }
    static bool IsValid(Value v) noexcept { return v != nullptr; }
    static void Close(Value v) noexcept { CoTaskMemFree(v); }
};
template <class T>
using TaskMemory = ScopedHandle<TaskMemoryTraits<T>>;

// The calling thread's entry into a COM apartment: the HRESULT of CoInitializeEx, left with
// CoUninitialize when the entry succeeded (S_FALSE included: it counts as an entry too). A
// failed entry (RPC_E_CHANGED_MODE) is not left.
struct ApartmentTraits {
    using Value = HRESULT;
    static Value Invalid() noexcept { return CO_E_NOTINITIALIZED; }
    static bool IsValid(Value v) noexcept { return SUCCEEDED(v); }
    static void Close(Value) noexcept { CoUninitialize(); }
};
using Apartment = ScopedHandle<ApartmentTraits>;

// Enters the apartment of the given model (COINIT_MULTITHREADED or COINIT_APARTMENTTHREADED)
// for the holder's scope; Get() is the entry's HRESULT.
inline Apartment EnterApartment(DWORD model) noexcept { return Apartment(CoInitializeEx(nullptr, model)); }

} // namespace kit
