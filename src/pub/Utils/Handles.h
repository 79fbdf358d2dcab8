#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

// Owns a pointer-like resource that the function `Close` releases. Releasing keeps the thread's last
// error, so a function may fail with an error set and let its owners go afterwards.
template <class Handle, auto Close>
struct Closer {
    void operator()(Handle handle) const noexcept {
        const DWORD error = GetLastError();
        Close(handle);
        SetLastError(error);
    }
};

template <class Handle, auto Close>
using Owned = std::unique_ptr<std::remove_pointer_t<Handle>, Closer<Handle, Close>>;

using KernelHandle = Owned<HANDLE, CloseHandle>;
using ModuleHandle = Owned<HMODULE, FreeLibrary>;
using RegistryKey = Owned<HKEY, RegCloseKey>;
using ServiceHandle = Owned<SC_HANDLE, CloseServiceHandle>;

// Takes the result of CreateFile, whose failure value is not null.
inline KernelHandle OwnFile(HANDLE file) {
    return KernelHandle(file == INVALID_HANDLE_VALUE ? nullptr : file);
}

// The export `name` of `module` as a pointer of type `Function`; null when there is none.
template <class Function>
Function FindExport(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}
