#include "pub/Utils/ServiceControl.h"

#include <algorithm>
#include <span>
#include <vector>

namespace {

constexpr DWORD kStopLimitMs = 30000;
constexpr DWORD kConfigBufferSize = 8192;

void FreeFromProcessHeap(void* memory) {
    HeapFree(GetProcessHeap(), 0, memory);
}

bool QueryStatus(SC_HANDLE service, SERVICE_STATUS_PROCESS& status) {
    DWORD needed = 0;
    return QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                                &needed);
}

// One turn of a wait. False when the wait has failed: no status, or not stopped and out of time.
bool Poll(SC_HANDLE service, DWORD pauseMs, DWORD startTick, SERVICE_STATUS_PROCESS& status) {
    Sleep(pauseMs);
    return QueryStatus(service, status) &&
           (status.dwCurrentState == SERVICE_STOPPED || GetTickCount() - startTick <= kStopLimitMs);
}

bool RequestStopAndWait(SC_HANDLE service, DWORD startTick) {
    // SERVICE_STATUS is the leading part of SERVICE_STATUS_PROCESS.
    SERVICE_STATUS_PROCESS status{};
    if (!ControlService(service, SERVICE_CONTROL_STOP, reinterpret_cast<SERVICE_STATUS*>(&status))) {
        return false;
    }
    while (status.dwCurrentState != SERVICE_STOPPED) {
        if (!Poll(service, status.dwWaitHint, startTick, status)) {
            return false;
        }
    }
    return true;
}

void SwitchToAutomaticStart(SC_HANDLE manager, const wchar_t* name) {
    const ServiceHandle service(OpenServiceW(manager, name, SERVICE_ALL_ACCESS));
    if (!service) {
        return;
    }
    std::vector<std::byte> buffer(kConfigBufferSize);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    DWORD needed = 0;
    if (!QueryServiceConfigW(service.get(), config, kConfigBufferSize, &needed) ||
        config->dwStartType != SERVICE_AUTO_START) {
        ChangeServiceConfigW(service.get(), SERVICE_NO_CHANGE, SERVICE_AUTO_START, SERVICE_NO_CHANGE, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr);
    }
}

}  // namespace

ServiceHandle OpenServiceManager(DWORD access) {
    return ServiceHandle(OpenSCManagerW(nullptr, nullptr, access));
}

BOOL CreateDriverService(const wchar_t* name, const wchar_t* imagePath) {
    const ServiceHandle manager = OpenServiceManager(SC_MANAGER_ALL_ACCESS);
    if (!manager) {
        return FALSE;
    }
    const ServiceHandle service(CreateServiceW(manager.get(), name, name, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                               SERVICE_SYSTEM_START, SERVICE_ERROR_NORMAL, imagePath, nullptr, nullptr,
                                               nullptr, nullptr, nullptr));
    return service || GetLastError() == ERROR_SERVICE_EXISTS;
}

BOOL EnableAndStartService(const wchar_t* name) {
    const ServiceHandle manager = OpenServiceManager(SC_MANAGER_ALL_ACCESS);
    if (!manager) {
        return FALSE;
    }
    SwitchToAutomaticStart(manager.get(), name);
    return StartServiceByName(manager.get(), name);
}

BOOL StartServiceByName(SC_HANDLE manager, const wchar_t* name) {
    const ServiceHandle service(OpenServiceW(manager, name, SERVICE_ALL_ACCESS));
    return service && (StartServiceW(service.get(), 0, nullptr) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING);
}

BOOL StopServiceAndWait(const wchar_t* name) {
    const DWORD startTick = GetTickCount();
    const ServiceHandle manager = OpenServiceManager(SC_MANAGER_ALL_ACCESS);
    if (!manager) {
        return FALSE;
    }
    const ServiceHandle service(
        OpenServiceW(manager.get(), name, SERVICE_STOP | SERVICE_ENUMERATE_DEPENDENTS | SERVICE_QUERY_STATUS));
    SERVICE_STATUS_PROCESS status{};
    if (!service || !QueryStatus(service.get(), status)) {
        return FALSE;
    }

    while (status.dwCurrentState == SERVICE_STOP_PENDING) {
        if (!Poll(service.get(), std::clamp<DWORD>(status.dwWaitHint / 10, 1000, 10000), startTick, status)) {
            return FALSE;
        }
    }
    if (status.dwCurrentState == SERVICE_STOPPED) {
        return TRUE;
    }

    // Whatever the dependents did, the service itself is asked.
    StopDependentServices(manager.get(), service.get());
    return RequestStopAndWait(service.get(), startTick);
}

BOOL StopDependentServices(SC_HANDLE manager, SC_HANDLE service) {
    const DWORD startTick = GetTickCount();
    DWORD size = 0;
    DWORD count = 0;
    if (EnumDependentServicesW(service, SERVICE_ACTIVE, nullptr, 0, &size, &count)) {
        return TRUE;
    }
    if (GetLastError() != ERROR_MORE_DATA) {
        return FALSE;
    }

    const Owned<ENUM_SERVICE_STATUSW*, FreeFromProcessHeap> entries(
        static_cast<ENUM_SERVICE_STATUSW*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size)));
    if (!entries || !EnumDependentServicesW(service, SERVICE_ACTIVE, entries.get(), size, &size, &count)) {
        return FALSE;
    }
    for (const ENUM_SERVICE_STATUSW& entry : std::span(entries.get(), count)) {
        const ServiceHandle dependent(OpenServiceW(manager, entry.lpServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS));
        if (!dependent || !RequestStopAndWait(dependent.get(), startTick)) {
            return FALSE;
        }
    }
    return TRUE;
}

BOOL IsServiceRunning(const wchar_t* name) {
    const ServiceHandle manager = OpenServiceManager(SC_MANAGER_CONNECT);
    if (!manager) {
        return FALSE;
    }
    const ServiceHandle service(OpenServiceW(manager.get(), name, SERVICE_QUERY_STATUS));
    SERVICE_STATUS status{};
    return service && QueryServiceStatus(service.get(), &status) && status.dwCurrentState == SERVICE_RUNNING;
}
