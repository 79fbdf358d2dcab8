#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pub/Utils/Json.h"

struct TunnelPorts {
    std::uint16_t m_nTcpLocalPort;
    std::uint16_t m_nUdpLocalPort;
    std::uint16_t m_nStatsServerPort;
};

// Three ports from 9000 to 9999, in rising order, each free on both 0.0.0.0 and 127.0.0.1. They are probed, not
// reserved.
std::optional<TunnelPorts> FindTunnelPorts();

// The JSON text for StartOmbrick, from two arrays of server entries; null when memory runs out.
JsonText BuildOmbrickConfig(const cJSON* paServers, const cJSON* iaServers, const TunnelPorts& ports,
                            const std::wstring& installDir);
