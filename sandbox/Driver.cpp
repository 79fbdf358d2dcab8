#include "sandbox/Driver.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "pub/Utils/Handles.h"
#include "sandbox/driver/ReadBack.h"

namespace {

constexpr wchar_t kServiceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\VELK";
constexpr size_t kHeaderSize = 16;
constexpr size_t kRecordSize = 28;

std::string DescribeRecord(std::string_view record) {
    const bool v4 = record[0] == 4;
    const size_t addressSize = v4 ? 4 : 16;
    std::string address(record.substr(8, addressSize));
    std::reverse(address.begin(), address.end());
    char text[INET6_ADDRSTRLEN]{};
    inet_ntop(v4 ? AF_INET : AF_INET6, address.data(), text, sizeof text);
    return std::string(record[4] == 1 ? "PA" : "IA") + (record[2] == 0 ? " redirect " : " ignore ") + text + '/' +
           std::to_string(static_cast<unsigned char>(record[8 + addressSize]));
}

}  // namespace

std::string DriverImage(WORD major, WORD minor, WORD build, WORD revision) {
    std::string image = ReadBytes(BuiltFile(L"velk.sys"));
    const size_t fixedInfo = image.find("\xBD\x04\xEF\xFE");
    const WORD version[] = {minor, major, revision, build};
    std::memcpy(&image.at(fixedInfo) + offsetof(VS_FIXEDFILEINFO, dwFileVersionMS), version, sizeof version);
    return image;
}

std::vector<fs::path> DriverFiles() {
    std::vector<fs::path> files;
    for (const fs::path& file : fs::directory_iterator(kInstalledDriver.parent_path())) {
        if (file.filename().native().starts_with(kInstalledDriver.filename().native())) {
            files.push_back(file);
        }
    }
    return files;
}

std::optional<DWORD> DriverServiceNumber(const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, kServiceKey, name, RRF_RT_DWORD, nullptr, &value, &size);
    return status == ERROR_SUCCESS ? std::optional(value) : std::nullopt;
}

std::optional<std::wstring> DriverServiceText(const wchar_t* name) {
    wchar_t value[MAX_PATH]{};
    DWORD size = sizeof value;
    const LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, kServiceKey, name, RRF_RT_REG_SZ, nullptr, value, &size);
    return status == ERROR_SUCCESS ? std::optional<std::wstring>(value) : std::nullopt;
}

std::optional<std::string> ReadDriverBlock() {
    const KernelHandle device = OwnFile(CreateFileW(L"\\\\.\\rodeder", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    for (std::string block(4096, '\0'); device; block.resize(4 * block.size())) {
        DWORD size = 0;
        if (DeviceIoControl(device.get(), IOCTL_SANDBOX_READ_BACK, nullptr, 0, block.data(), block.size(), &size,
                            nullptr)) {
            return block.substr(0, size);
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            break;
        }
    }
    return std::nullopt;
}

std::vector<std::string> ReadDriverNetworks() {
    const std::optional<std::string> block = ReadDriverBlock();
    if (!block) {
        throw std::runtime_error("the driver does not answer");
    }
    std::vector<std::string> networks;
    for (size_t offset = kHeaderSize; offset < block->size(); offset += kRecordSize) {
        networks.push_back(DescribeRecord(std::string_view(*block).substr(offset, kRecordSize)));
    }
    return networks;
}

void CDriverSweeper::Sweep() {
    const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (const ServiceHandle service{OpenServiceW(manager.get(), L"VELK", SERVICE_ALL_ACCESS)}) {
        SERVICE_STATUS status{};
        ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
        DeleteService(service.get());
    }
    for (const fs::path& file : DriverFiles()) {
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        std::error_code ignored;
        fs::remove_all(file, ignored);
    }
}
