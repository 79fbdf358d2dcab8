#pragma once

#include <windows.h>

#include <string>

// Nothing here logs. A file to delete or replace whose path nearly fills MAX_PATH is left alone, with FALSE.

// The fixed file version; both words are 0 unless it was read.
BOOL GetFileVersion(const std::wstring& path, DWORD& mostSignificant, DWORD& leastSignificant);

// Deletes a file whatever its attributes. One in use gets another name until Windows restarts and drops it.
BOOL ForceDeleteFile(const std::wstring& path);

// Puts `source` among the system's drivers. An installed file gives way only to a version known to be
// newer; keeping it is TRUE too. After FALSE the last error says why.
BOOL InstallDriverFile(const std::wstring& source);
