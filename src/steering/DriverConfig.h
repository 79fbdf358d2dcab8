#pragma once

#include <cJSON.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The local ports of the tunnel, and the process that it runs in.
struct TunnelEndpoint {
    std::uint16_t m_nUdpLocalPort;
    std::uint16_t m_nTcpLocalPort;
    std::uint32_t m_nProcessId;
};

struct DriverConfig {
    enum class Outcome {
        Built,
        NoEnabledNetwork,
        Unusable,  // A member is missing or mistyped, or there is no memory for the block.
    };

    Outcome m_eOutcome = Outcome::Unusable;
    bool m_bIaEnabled = false;
    bool m_bPaEnabled = false;
    std::vector<std::byte> m_vecBlock;
};

// Turns a policy into the driver's block, leaving out every network text that does not parse, such as one with more
// than white space behind a prefix length of 0.
// `secureDnsNets` comes from GetSecureDnsNetList. Nothing is sent or logged.
DriverConfig BuildDriverConfig(const cJSON* policy, const std::vector<std::string>& secureDnsNets,
                               const TunnelEndpoint& endpoint);
