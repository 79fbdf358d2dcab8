#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

// Everything in the sandbox throws when it cannot do its job.

std::string ReadBytes(const fs::path& file);

// Creates the folders above the file too.
void WriteBytes(const fs::path& file, std::string_view bytes);

// A product of the build; they all lie beside the running program.
fs::path BuiltFile(const wchar_t* name);

// Writes the registry value that names the client's installation directory.
void RegisterInstallDir(const std::wstring& directory);
void RegisterInstallDir(DWORD type, const void* data, size_t size);
void UnregisterInstallDir();

// An installation of the client: emptied and registered at first, unregistered at the end. The files
// stay for a look afterwards.
class CInstallation {
public:
    explicit CInstallation(fs::path root = L"C:\\Velk");
    ~CInstallation();
    CInstallation(const CInstallation&) = delete;
    CInstallation& operator=(const CInstallation&) = delete;

    const fs::path& Root() const { return m_pathRoot; }
    fs::path PluginDir() const { return m_pathRoot / L"Plugins\\Ombrick"; }
    fs::path DriverSource() const { return PluginDir() / L"Drivers\\win10\\x64\\velk.sys"; }

    // The log that the module writes for the running program.
    fs::path LogFile() const;

private:
    fs::path m_pathRoot;
};
