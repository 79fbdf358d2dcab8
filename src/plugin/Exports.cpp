#include <windows.h>

#include "plugin/Guard.h"
#include "steering/DriverInstall.h"

extern "C" HRESULT __stdcall Install() {
    return GuardResult(L"Install", [] { return InstallDriver() ? S_OK : E_FAIL; });
}

extern "C" HRESULT __stdcall Uninstall() {
    return GuardResult(L"Uninstall", [] { return UninstallDriver() ? S_OK : E_FAIL; });
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, void*) {
    return TRUE;
}
