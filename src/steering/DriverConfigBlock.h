#pragma once

#include <cstddef>
#include <cstdint>

// What the driver's update request carries: this header, then its records back to back. Numbers are
// little-endian, and bytes without a meaning are zero.

enum class UdpMode : std::uint32_t { Dns = 1, Other = 2 };
enum class NetFamily : std::uint16_t { Ipv4 = 4, Ipv6 = 6 };
enum class NetAction : std::uint16_t { Redirect = 0, Ignore = 1 };
enum class TunnelKind : std::uint32_t { Pa = 1, Ia = 2 };

struct DriverConfigBlock {
    std::uint16_t m_nUdpLocalPort;
    std::uint16_t m_nTcpLocalPort;
    std::uint32_t m_nProcessId;
    UdpMode m_eUdpMode;
    std::uint32_t m_nRecordCount;
};
static_assert(sizeof(DriverConfigBlock) == 16);
static_assert(offsetof(DriverConfigBlock, m_nTcpLocalPort) == 2 && offsetof(DriverConfigBlock, m_nProcessId) == 4 &&
              offsetof(DriverConfigBlock, m_eUdpMode) == 8 && offsetof(DriverConfigBlock, m_nRecordCount) == 12);

// Both families fill the same 20 bytes.
template <std::size_t AddressSize>
struct NetPrefix {
    std::uint8_t m_abAddress[AddressSize];  // The driver expects the last byte of the address first.
    std::uint16_t m_nLength;
    std::uint8_t m_abUnused[18 - AddressSize];
};

struct NetRangeRecord {
    NetFamily m_eFamily;
    NetAction m_eAction;
    TunnelKind m_eKind;
    union {
        NetPrefix<4> m_ipv4;
        NetPrefix<16> m_ipv6;
    };
};
static_assert(sizeof(NetRangeRecord) == 28 && sizeof(NetPrefix<4>) == 20 && sizeof(NetPrefix<16>) == 20);
static_assert(offsetof(NetRangeRecord, m_eAction) == 2 && offsetof(NetRangeRecord, m_eKind) == 4);
static_assert(offsetof(NetRangeRecord, m_ipv4.m_abAddress) == 8 && offsetof(NetRangeRecord, m_ipv4.m_nLength) == 12);
static_assert(offsetof(NetRangeRecord, m_ipv6.m_abAddress) == 8 && offsetof(NetRangeRecord, m_ipv6.m_nLength) == 24);
