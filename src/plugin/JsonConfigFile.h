#pragma once

#include <string>

#include "pub/Utils/Json.h"
#include "pub/Utils/Locks.h"

// The settings, between Load and Save. Keys are top-level members, matched in any letter case. Each
// operation locks by itself; none logs or reports an error.
class CJsonConfigFile {
public:
    // A file that is missing or not JSON leaves the settings empty.
    void Load(const std::wstring& path);

    // Replaces the file as a whole or not at all. With nothing loaded or set, it is not touched.
    void Save() const;

    // Forgets the settings; the file stays.
    void Release();

    // False, with the caller's value untouched, when there is no such key. Another type reads as false or "".
    bool GetBool(const char* key, bool& flag) const;
    bool GetString(const char* key, std::string& value) const;

    // A null key or value does nothing.
    void SetBool(const char* key, bool flag);
    void SetString(const char* key, const char* value);

private:
    void Set(const char* key, JsonTree item);

    std::wstring m_strPath;
    mutable CCriticalSection m_cs;
    JsonTree m_pRoot;
};
