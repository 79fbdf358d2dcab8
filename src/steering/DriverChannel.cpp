#include "steering/DriverChannel.h"

#include <winioctl.h>

#include <utility>

#include "pub/Utils/LogUtils.h"
#include "steering/DnsCache.h"

namespace {

constexpr char kDeviceName[] = "\\\\.\\rodeder";
constexpr DWORD IOCTL_VELK_CLEAN_CONFIG = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x806, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD IOCTL_VELK_UPDATE_CONFIG = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x809, METHOD_BUFFERED, FILE_ANY_ACCESS);

}  // namespace

bool CDriverChannel::velkOpenHandle() {
    g_logUtils.LogInfo(L"velkOpenHandle");
    m_hDevice = CreateFileA(kDeviceName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
    if (m_hDevice == INVALID_HANDLE_VALUE) {
        g_logUtils.LogInfo(L"driver open failed");
        return false;
    }
    return true;
}

void CDriverChannel::velkCleanConfig() {
    g_logUtils.LogInfo(L"velkCleanConfig");
    SendBetweenFlushes(IOCTL_VELK_CLEAN_CONFIG, {});
}

bool CDriverChannel::velkUpdateConfig(std::span<const std::byte> block) {
    g_logUtils.LogInfo(L"velkUpdateConfig");
    return SendBetweenFlushes(IOCTL_VELK_UPDATE_CONFIG, block);
}

void CDriverChannel::Close() {
    if (m_hDevice == INVALID_HANDLE_VALUE) {
        return;
    }
    velkCleanConfig();
    g_logUtils.LogInfo(L"CloseHandle");
    CloseHandle(std::exchange(m_hDevice, INVALID_HANDLE_VALUE));
}

bool CDriverChannel::SendBetweenFlushes(DWORD request, std::span<const std::byte> input) {
    FlushDnsCache();
    DWORD returned = 0;
    const bool sent = DeviceIoControl(m_hDevice, request, const_cast<std::byte*>(input.data()), input.size(), nullptr,
                                      0, &returned, nullptr);
    FlushDnsCache();
    return sent;
}
