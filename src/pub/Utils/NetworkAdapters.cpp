#include "pub/Utils/NetworkAdapters.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <memory>

#include "pub/Utils/DnsInterfaceSettings.h"
#include "pub/Utils/Handles.h"
#include "pub/Utils/Text.h"

namespace {

constexpr ULONG kFirstBufferSize = 15000;
constexpr int kMaxQueries = 10;

std::vector<AdapterEntry> ListUnicastAddresses(const IP_ADAPTER_ADDRESSES* adapters) {
    std::vector<AdapterEntry> entries;
    for (const auto* adapter = adapters; adapter != nullptr; adapter = adapter->Next) {
        if (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) {
            continue;
        }
        for (const auto* address = adapter->FirstUnicastAddress; address != nullptr; address = address->Next) {
            const ADDRESS_FAMILY family = address->Address.lpSockaddr->sa_family;
            if (family == AF_INET || family == AF_INET6) {
                entries.push_back({adapter->AdapterName, adapter->FriendlyName,
                                   family == AF_INET ? adapter->IfIndex : adapter->Ipv6IfIndex, family});
            }
        }
    }
    return entries;
}

}  // namespace

std::vector<AdapterEntry> GetNetworkAdapters() {
    alignas(IP_ADAPTER_ADDRESSES) std::byte firstBuffer[kFirstBufferSize];
    std::vector<std::byte> largerBuffer;
    std::byte* buffer = firstBuffer;
    ULONG size = kFirstBufferSize;

    // The list may grow again between two queries.
    for (int query = 1;; ++query) {
        auto* adapters = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer);
        const ULONG result = GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, adapters, &size);
        if (result == ERROR_SUCCESS) {
            return ListUnicastAddresses(adapters);
        }
        if (result != ERROR_BUFFER_OVERFLOW || query == kMaxQueries) {
            return {};
        }
        largerBuffer.resize(size);
        buffer = largerBuffer.data();
    }
}

std::vector<std::string> GetInterfaceDnsServers(std::uint32_t interfaceIndex) {
    // Never released: the library stays for the life of the process.
    const HMODULE library = LoadLibraryW(L"iphlpapi.dll");
    if (library == nullptr) {
        return {};
    }
    const auto getSettings = FindExport<GetInterfaceDnsSettingsFn>(library, "GetInterfaceDnsSettings");
    const auto freeSettings = FindExport<FreeInterfaceDnsSettingsFn>(library, "FreeInterfaceDnsSettings");
    if (getSettings == nullptr || freeSettings == nullptr) {
        return {};
    }

    NET_LUID luid{};
    GUID guid{};
    DnsInterfaceSettings settings{};
    settings.m_nVersion = kDnsInterfaceSettingsVersion1;
    if (ConvertInterfaceIndexToLuid(interfaceIndex, &luid) != NO_ERROR ||
        ConvertInterfaceLuidToGuid(&luid, &guid) != NO_ERROR || getSettings(guid, &settings) != NO_ERROR) {
        return {};
    }
    const std::unique_ptr<DnsInterfaceSettings, FreeInterfaceDnsSettingsFn> filled(&settings, freeSettings);

    std::string servers;
    WideToUtf8(filled->m_pszNameServer, servers);
    return SplitString(',', servers);
}

std::vector<std::string> GetAllDnsServers() {
    std::vector<std::string> all;
    for (const AdapterEntry& entry : GetNetworkAdapters()) {
        const std::vector<std::string> servers = GetInterfaceDnsServers(entry.m_nIfIndex);
        all.insert(all.end(), servers.begin(), servers.end());
    }
    return all;
}
