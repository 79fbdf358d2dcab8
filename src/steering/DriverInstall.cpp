#include "steering/DriverInstall.h"

#include <windows.h>

#include <shlwapi.h>

#include <string>
#include <string_view>

#include "pub/Utils/DriverFile.h"
#include "pub/Utils/LogUtils.h"
#include "pub/Utils/Paths.h"
#include "pub/Utils/ServiceControl.h"

namespace {

constexpr wchar_t kServiceName[] = L"VELK";
constexpr wchar_t kDriverFile[] = L"\\velk.sys";

// The kernel, which loads the image, does not know the alias of 32-bit processes.
std::wstring FixSysnativePath(std::wstring path) {
    constexpr std::wstring_view kAlias = L"\\sysnative\\";
    constexpr std::wstring_view kNative = L"\\system32\\";
    for (size_t at = path.find(kAlias); at != std::wstring::npos; at = path.find(kAlias, at + kNative.size())) {
        path.replace(at, kAlias.size(), kNative);
    }
    return path;
}

// "X:\..." or "\\server...".
bool IsFullPath(std::wstring_view path) {
    const auto separatorAt = [path](size_t index) { return path[index] == L'\\' || path[index] == L'/'; };
    return path.size() >= 3 &&
           (path[1] == L':' ? !separatorAt(0) && separatorAt(2) : separatorAt(0) && separatorAt(1) && !separatorAt(2));
}

// After false the last error says why.
bool UpdateDriverFile() {
    // Whoever controls the current drive or directory must not get to choose a kernel driver. The installation
    // directory is tested too, since a lone backslash there would make the source look like a network path.
    const std::wstring source = GetDriverSourceDir() + kDriverFile;
    if (!IsFullPath(source) || !IsFullPath(GetInstallDir() + L'\\')) {
        const bool installed = PathFileExistsW((GetDriversDir() + kDriverFile).c_str());
        SetLastError(ERROR_PATH_NOT_FOUND);
        return installed;
    }
    return InstallDriverFile(source);
}

bool CreateAndStartService() {
    return CreateDriverService(kServiceName, FixSysnativePath(GetDriversDir() + kDriverFile).c_str()) &&
           EnableAndStartService(kServiceName);
}

bool RequestStop(SC_HANDLE manager) {
    const ServiceHandle service(OpenServiceW(manager, kServiceName, SERVICE_ALL_ACCESS));
    SERVICE_STATUS status{};
    return service && ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
}

// True too when there is nothing left to mark.
bool MarkForDeletion(SC_HANDLE manager) {
    const ServiceHandle service(OpenServiceW(manager, kServiceName, SERVICE_ALL_ACCESS));
    return (service && DeleteService(service.get())) || GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST ||
           GetLastError() == ERROR_SERVICE_MARKED_FOR_DELETE;
}

// Not merely out of reach.
bool IsMissing(const std::wstring& file) {
    return GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES &&
           (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND);
}

}  // namespace

bool EnsureDriverService() {
    if (IsServiceRunning(kServiceName)) {
        return true;
    }
    if (!UpdateDriverFile()) {
        g_logUtils.LogError(L"CopyFile failed, Error Code:%d.", GetLastError());
        return false;
    }
    return CreateAndStartService();
}

bool InstallDriver() {
    // A driver that goes on running is no obstacle: the new file takes effect at its next start.
    StopServiceAndWait(kServiceName);
    return UpdateDriverFile() && CreateAndStartService();
}

bool UninstallDriver() {
    ServiceHandle manager = OpenServiceManager(SC_MANAGER_ALL_ACCESS);
    if (!manager) {
        return false;
    }
    const bool stopAccepted = RequestStop(manager.get());
    if (!MarkForDeletion(manager.get())) {
        return false;
    }
    manager.reset();

    if (!stopAccepted && IsServiceRunning(kServiceName)) {
        return false;
    }
    const std::wstring file = GetDriversDir() + kDriverFile;
    return IsMissing(file) || ForceDeleteFile(file);
}
