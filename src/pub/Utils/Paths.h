#pragma once

#include <windows.h>

#include <string>

// Every path is worked out anew on each call. Nothing here logs.

inline constexpr wchar_t kModuleName[] = L"Ombrick";

// Empty when the path cannot be had or does not fit into MAX_PATH.
std::wstring GetHostExecutablePath();

// The client's "App Paths" value exactly as stored, else the host executable's folder, else empty.
std::wstring GetInstallDir();

std::wstring GetPluginDir();

// The folder with the driver for this Windows version and width; empty when the version has none.
std::wstring GetDriverSourceDir();

// The system's drivers directory as this 32-bit process reaches it: through sysnative on 64-bit Windows.
std::wstring GetDriversDir();

// Loads "X:...name.dll", or "X:...nameD.dll" when that file is missing. Null on failure and for a path
// without a drive. The caller owns the reference.
HMODULE LoadModuleByPath(const std::wstring& path);
