#pragma once

#include <windows.h>

#include <cstddef>

// The per-interface DNS settings of iphlpapi.dll, which MinGW-w64 10 does not declare. Older Windows
// versions lack the two functions, so they are looked up by name.

inline constexpr ULONG kDnsInterfaceSettingsVersion1 = 1;

// DNS_INTERFACE_SETTINGS, with the members that are not read left unnamed.
struct DnsInterfaceSettings {
    ULONG m_nVersion;
    alignas(8) std::byte m_unreadBefore[12];
    wchar_t* m_pszNameServer;
    std::byte m_unreadAfter[24];
};
static_assert(sizeof(DnsInterfaceSettings) == 48 && offsetof(DnsInterfaceSettings, m_pszNameServer) == 20);

using GetInterfaceDnsSettingsFn = DWORD(WINAPI*)(GUID interfaceId, DnsInterfaceSettings* settings);
using FreeInterfaceDnsSettingsFn = void(WINAPI*)(DnsInterfaceSettings* settings);
