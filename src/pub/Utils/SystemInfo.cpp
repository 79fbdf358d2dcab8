#include "pub/Utils/SystemInfo.h"

#include <windows.h>

#include <versionhelpers.h>

#include "pub/Utils/Handles.h"

namespace {

struct WindowsVersion {
    WORD m_nMajor;
    WORD m_nMinor;
    const wchar_t* m_pszName;
};

// Newest first: the first row that the system reaches names it.
constexpr WindowsVersion kWindowsVersions[] = {
    {10, 0, L"windows 10"}, {6, 3, L"windows 8.1"},   {6, 2, L"windows 8"},
    {6, 1, L"windows 7"},   {6, 0, L"windows vista"}, {5, 1, L"windows xp"},
};

const wchar_t* DetectOsVersionName() {
    for (const WindowsVersion& version : kWindowsVersions) {
        if (IsWindowsVersionOrGreater(version.m_nMajor, version.m_nMinor, 0)) {
            return version.m_pszName;
        }
    }
    return L"unknown";
}

bool Detect64BitOs() {
    const auto getNativeSystemInfo =
        FindExport<decltype(&GetNativeSystemInfo)>(GetModuleHandleW(L"kernel32.dll"), "GetNativeSystemInfo");
    if (getNativeSystemInfo == nullptr) {
        return false;
    }
    SYSTEM_INFO info{};
    getNativeSystemInfo(&info);
    return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

}  // namespace

std::wstring GetOsVersionName() {
    static const wchar_t* const name = DetectOsVersionName();
    return name;
}

bool Is64BitOs() {
    static const bool is64Bit = Detect64BitOs();
    return is64Bit;
}
