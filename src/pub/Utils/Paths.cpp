#include "pub/Utils/Paths.h"

#include <shlwapi.h>

#include <optional>
#include <string_view>
#include <utility>

#include "pub/Utils/Handles.h"
#include "pub/Utils/SystemInfo.h"
#include "pub/Utils/Text.h"

namespace {

constexpr wchar_t kAppPathsKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velk.exe";

constexpr std::pair<const wchar_t*, const wchar_t*> kDriverFolders[] = {
    {L"windows 10", L"\\Drivers\\win10"},
    {L"windows 8.1", L"\\Drivers\\win8"},
    {L"windows 8", L"\\Drivers\\win8"},
    {L"windows 7", L"\\Drivers\\win7"},
};

std::optional<std::wstring> ReadRegisteredInstallDir() {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAppPathsKey, 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const RegistryKey key(opened);

    wchar_t path[MAX_PATH]{};
    DWORD type = REG_NONE;
    DWORD size = sizeof path;
    if (RegQueryValueExW(key.get(), L"Path", nullptr, &type, reinterpret_cast<BYTE*>(path), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::nullopt;
    }
    if (size == 0) {
        return L"";
    }
    if (size % sizeof(wchar_t) != 0 || path[size / sizeof(wchar_t) - 1] != L'\0') {
        return std::nullopt;
    }
    return path;
}

}  // namespace

std::wstring GetHostExecutablePath() {
    wchar_t path[MAX_PATH]{};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return {path, length < MAX_PATH ? length : 0};
}

std::wstring GetInstallDir() {
    if (const auto registered = ReadRegisteredInstallDir()) {
        return *registered;
    }
    std::wstring path = GetHostExecutablePath();
    PathRemoveFileSpecW(path.data());
    path.resize(wcslen(path.c_str()));
    return path;
}

std::wstring GetPluginDir() {
    return FormatText(L"%s\\Plugins\\%s", GetInstallDir(), kModuleName);
}

std::wstring GetDriverSourceDir() {
    const std::wstring running = GetOsVersionName();
    for (const auto& [version, folder] : kDriverFolders) {
        if (running == version) {
            return GetPluginDir() + folder + (Is64BitOs() ? L"\\x64" : L"\\x86");
        }
    }
    return {};
}

std::wstring GetDriversDir() {
    wchar_t windowsDir[MAX_PATH]{};
    GetWindowsDirectoryW(windowsDir, MAX_PATH);
    PathAddBackslashW(windowsDir);
    return std::wstring(windowsDir) + (Is64BitOs() ? L"sysnative\\drivers" : L"system32\\drivers");
}

HMODULE LoadModuleByPath(const std::wstring& path) {
    constexpr size_t kExtensionLength = std::wstring_view(L".dll").size();
    if (path.size() < kExtensionLength || path[1] != L':') {
        return nullptr;
    }
    for (const std::wstring& candidate : {path, path.substr(0, path.size() - kExtensionLength) + L"D.dll"}) {
        if (PathFileExistsW(candidate.c_str())) {
            return LoadLibraryW(candidate.c_str());
        }
    }
    return nullptr;
}
