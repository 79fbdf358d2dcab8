#pragma once

#include <windows.h>

#include <string>

// Nothing here logs. A path too long to be handled whole gives FALSE before any file is touched.

// The fixed file version; both words are 0 unless it was read.
BOOL GetFileVersion(const std::wstring& path, DWORD& mostSignificant, DWORD& leastSignificant);

// Deletes a file whatever its attributes. One in use is moved aside and deleted at the next restart.
BOOL ForceDeleteFile(const std::wstring& path);

// Copies `source` into the drivers directory, unless a file of that name is there and the source is not
// known to be newer; that is TRUE too. After FALSE the last error says why.
BOOL InstallDriverFile(const std::wstring& source);
