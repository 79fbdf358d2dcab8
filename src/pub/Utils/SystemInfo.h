#pragma once

#include <string>

// Both are computed on first use and then kept; any thread may ask.

// "windows 10" (11 too), "windows 8.1", "windows 8", "windows 7", "windows vista", "windows xp" or "unknown".
std::wstring GetOsVersionName();

// True on x64 Windows only; Arm64 and Itanium count as 32-bit.
bool Is64BitOs();
