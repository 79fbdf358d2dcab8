#include <winsock2.h>
#include <ws2tcpip.h>

#include <gmock/gmock.h>
#include <iphlpapi.h>

#include <list>
#include <map>

#include "pub/Utils/DnsInterfaceSettings.h"
#include "pub/Utils/NetworkAdapters.h"
#include "sandbox/ImportPatches.h"

using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;

namespace {

// Interface 4 fails its query.
const std::map<ULONG, const wchar_t*> kNameServers = {{1, L"10.0.0.1,10.0.0.2,"}, {2, L"fd00::53"}, {3, nullptr}};
int g_unreleasedSettings;

DWORD WINAPI GetSettings(GUID interfaceId, DnsInterfaceSettings* settings) {
    if (settings->m_nVersion != 1 || !kNameServers.contains(interfaceId.Data1)) {
        return ERROR_INVALID_PARAMETER;
    }
    settings->m_pszNameServer = const_cast<wchar_t*>(kNameServers.at(interfaceId.Data1));
    ++g_unreleasedSettings;
    return NO_ERROR;
}

void WINAPI FreeSettings(DnsInterfaceSettings*) {
    --g_unreleasedSettings;
}

class NetworkAdapters : public testing::Test {
protected:
    NetworkAdapters() {
        REPLACE_IMPORT(m_patches, GetAdaptersAddresses,
                       [this](auto, ULONG, ULONG, void*, IP_ADAPTER_ADDRESSES* first, ULONG* size) -> ULONG {
                           m_vecOfferedSizes.push_back(*size);
                           m_vecOfferedBuffers.push_back(first);
                           if (m_nOverflows-- > 0) {
                               *size += 1000;
                               return ERROR_BUFFER_OVERFLOW;
                           }
                           *first = m_listAdapters.front();
                           return NO_ERROR;
                       });
        Add(IF_TYPE_SOFTWARE_LOOPBACK, 9, 9, {AF_INET});
        Add(IF_TYPE_ETHERNET_CSMACD, 1, 2, {AF_INET, AF_IPX, AF_INET6, AF_INET});
    }

    void Add(IFTYPE type, ULONG v4Index, ULONG v6Index, std::initializer_list<ADDRESS_FAMILY> families) {
        IP_ADAPTER_ADDRESSES* previous = m_listAdapters.empty() ? nullptr : &m_listAdapters.back();
        IP_ADAPTER_ADDRESSES& adapter = m_listAdapters.emplace_back();
        if (previous != nullptr) {
            previous->Next = &adapter;
        }
        adapter.AdapterName = const_cast<char*>("{id}");
        adapter.FriendlyName = const_cast<wchar_t*>(L"Ethernet");
        adapter.IfType = type;
        adapter.IfIndex = v4Index;
        adapter.Ipv6IfIndex = v6Index;
        IP_ADAPTER_UNICAST_ADDRESS** link = &adapter.FirstUnicastAddress;
        for (const ADDRESS_FAMILY family : families) {
            auto& [unicast, address] = m_listAddresses.emplace_back();
            address.sa_family = family;
            unicast.Address.lpSockaddr = &address;
            *std::exchange(link, &unicast.Next) = &unicast;
        }
    }

    CImportPatches m_patches;
    std::list<IP_ADAPTER_ADDRESSES> m_listAdapters;
    std::list<std::pair<IP_ADAPTER_UNICAST_ADDRESS, sockaddr>> m_listAddresses;
    std::vector<ULONG> m_vecOfferedSizes;
    std::vector<const void*> m_vecOfferedBuffers;
    int m_nOverflows = 0;
};

TEST_F(NetworkAdapters, ListsEachUnicastAddressWithItsFamilysIndex) {
    EXPECT_THAT(GetNetworkAdapters(),
                ElementsAre(FieldsAre("{id}", L"Ethernet", 1, 2), FieldsAre("{id}", L"Ethernet", 2, 23),
                            FieldsAre("{id}", L"Ethernet", 1, 2)));
}

TEST_F(NetworkAdapters, GrowsItsBufferForTenQueriesAtMost) {
    m_nOverflows = 9;
    EXPECT_EQ(GetNetworkAdapters().size(), 3);
    EXPECT_EQ(m_vecOfferedSizes.front(), 15000);
    EXPECT_EQ(m_vecOfferedSizes.back(), 24000);
    EXPECT_NE(m_vecOfferedBuffers.back(), m_vecOfferedBuffers.front());

    m_nOverflows = 10;
    EXPECT_THAT(GetNetworkAdapters(), IsEmpty());
}

TEST_F(NetworkAdapters, CollectsTheDnsServersOfEveryEntry) {
    Add(IF_TYPE_IEEE80211, 4, 3, {AF_INET, AF_INET6});
    Add(IF_TYPE_IEEE80211, 5, 2, {AF_INET6});
    REPLACE_IMPORT(m_patches, ConvertInterfaceIndexToLuid, [](auto, NET_IFINDEX index, NET_LUID* luid) {
        luid->Value = index;
        return NO_ERROR;
    });
    REPLACE_IMPORT(m_patches, ConvertInterfaceLuidToGuid, [](auto, const NET_LUID* luid, GUID* guid) {
        guid->Data1 = static_cast<ULONG>(luid->Value);
        return NO_ERROR;
    });
    EXPECT_THAT(GetAllDnsServers(), IsEmpty()) << "Wine lacks the two functions, as older Windows versions do";

    REPLACE_IMPORT(m_patches, GetProcAddress, [](auto real, HMODULE module, std::string_view name) {
        const std::map<std::string_view, void*> added = {
            {"GetInterfaceDnsSettings", reinterpret_cast<void*>(GetSettings)},
            {"FreeInterfaceDnsSettings", reinterpret_cast<void*>(FreeSettings)}};
        return added.contains(name) ? reinterpret_cast<FARPROC>(added.at(name)) : real(module, name.data());
    });
    EXPECT_THAT(GetAllDnsServers(),
                ElementsAre("10.0.0.1", "10.0.0.2", "fd00::53", "10.0.0.1", "10.0.0.2", "fd00::53"));
    EXPECT_EQ(g_unreleasedSettings, 0);
}

}  // namespace
