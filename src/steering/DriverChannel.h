#pragma once

#include <windows.h>

#include <cstddef>
#include <span>

// The control device of the filter driver. The caller serialises all use. Only Close gives the device up:
// destruction leaves the steering as it is.
class CDriverChannel {
public:
    CDriverChannel() = default;
    CDriverChannel(const CDriverChannel&) = delete;
    CDriverChannel& operator=(const CDriverChannel&) = delete;

    // Only while the device is not open.
    bool velkOpenHandle();

    // Makes the driver drop its configuration. A failure, as on a closed device, is ignored.
    void velkCleanConfig();

    // Replaces the driver's configuration by a block from BuildDriverConfig.
    bool velkUpdateConfig(std::span<const std::byte> block);

    // Cleans the configuration and closes the device, if it is open.
    void Close();

private:
    bool SendBetweenFlushes(DWORD request, std::span<const std::byte> input);

    HANDLE m_hDevice = INVALID_HANDLE_VALUE;
};
