#pragma once

#include <windows.h>

#include "pub/Utils/Handles.h"

// Services of the local machine. Nothing here logs or keeps state.

// Null on failure, with the last error set.
ServiceHandle OpenServiceManager(DWORD access);

// Creates a kernel-driver service with system start. One that exists counts as success and is not touched.
BOOL CreateDriverService(const wchar_t* name, const wchar_t* imagePath);

// Switches the service to automatic start, if it can, and starts it. TRUE also when it runs already.
BOOL EnableAndStartService(const wchar_t* name);
BOOL StartServiceByName(SC_HANDLE manager, const wchar_t* name);

// Stops the active dependents, then the service. Blocks for up to about 30 seconds; TRUE when it is stopped.
BOOL StopServiceAndWait(const wchar_t* name);

// Gives up at the first dependent that does not stop. `service` needs SERVICE_ENUMERATE_DEPENDENTS.
BOOL StopDependentServices(SC_HANDLE manager, SC_HANDLE service);

// Needs no administrative rights. A service that is starting, stopping or paused does not run.
BOOL IsServiceRunning(const wchar_t* name);
