#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Nothing is cached. When Windows cannot answer, the list is empty.

// One unicast address of an adapter.
struct AdapterEntry {
    std::string m_strAdapterName;
    std::wstring m_wstrFriendlyName;
    std::uint32_t m_nIfIndex;  // The adapter's index for this family.
    std::uint32_t m_nFamily;   // AF_INET or AF_INET6.
};

// In the system's order. Loopback adapters are left out; those that are down are not.
std::vector<AdapterEntry> GetNetworkAdapters();

std::vector<std::string> GetInterfaceDnsServers(std::uint32_t interfaceIndex);

// The servers of every entry of GetNetworkAdapters, repetitions included.
std::vector<std::string> GetAllDnsServers();
