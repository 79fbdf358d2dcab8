#pragma once

#include <string>

// Both are computed on first use and then kept; any thread may ask.

// "windows 10" (11 too), "windows 8.1", "windows 8", "windows 7", "windows vista", "windows xp" or "unknown".
std::wstring GetOsVersionName();

// True where Windows reports itself as x64. By Microsoft's documentation, Arm64 with x64 emulation does; any other
// Arm64 and Itanium count as 32-bit.
bool Is64BitOs();
