#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "sandbox/Installation.h"

// The driver stand-in as the rest of the machine sees it.

inline const fs::path kInstalledDriver = L"C:\\windows\\sysnative\\drivers\\velk.sys";

// The bytes of the stand-in's file, stamped with a version.
std::string DriverImage(WORD major = 1, WORD minor = 2, WORD build = 3, WORD revision = 4);

// The installed file and any that were moved aside.
std::vector<fs::path> DriverFiles();

// A setting of the driver's service; empty when there is no such service.
std::optional<DWORD> DriverServiceNumber(const wchar_t* name);
std::optional<std::wstring> DriverServiceText(const wchar_t* name);

// The block that the running driver holds, empty after a clean; nothing when the device does not answer.
std::optional<std::string> ReadDriverBlock();

// That block's records, each like "IA redirect 10.0.0.0/8".
std::vector<std::string> ReadDriverNetworks();

// Leaves the machine without the driver's service and files, both when it is made and when it goes.
class CDriverSweeper {
public:
    CDriverSweeper() { Sweep(); }
    ~CDriverSweeper() { Sweep(); }
    CDriverSweeper(const CDriverSweeper&) = delete;
    CDriverSweeper& operator=(const CDriverSweeper&) = delete;

    static void Sweep();
};
