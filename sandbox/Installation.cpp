#include "sandbox/Installation.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

constexpr wchar_t kAppPathsKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velk.exe";

fs::path ProgramPath() {
    wchar_t path[4 * MAX_PATH]{};
    GetModuleFileNameW(nullptr, path, std::size(path));
    return path;
}

}  // namespace

std::string ReadBytes(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        throw std::runtime_error("cannot read " + file.string());
    }
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return std::move(bytes).str();
}

void WriteBytes(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    if (!(std::ofstream(file, std::ios::binary) << bytes << std::flush)) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

fs::path BuiltFile(const wchar_t* name) {
    return ProgramPath().replace_filename(name);
}

void RegisterInstallDir(const std::wstring& directory) {
    RegisterInstallDir(REG_SZ, directory.c_str(), (directory.size() + 1) * sizeof(wchar_t));
}

void RegisterInstallDir(DWORD type, const void* data, size_t size) {
    if (RegSetKeyValueW(HKEY_LOCAL_MACHINE, kAppPathsKey, L"Path", type, data, size) != ERROR_SUCCESS) {
        throw std::runtime_error("cannot register the installation directory");
    }
}

void UnregisterInstallDir() {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kAppPathsKey);
}

CInstallation::CInstallation(fs::path root) : m_pathRoot(std::move(root)) {
    fs::remove_all(m_pathRoot);
    fs::create_directories(PluginDir());
    RegisterInstallDir(m_pathRoot);
}

CInstallation::~CInstallation() {
    UnregisterInstallDir();
}

fs::path CInstallation::LogFile() const {
    return m_pathRoot / L"Logs" / ProgramPath().filename().replace_extension(L".Ombrick.log");
}
