#include "steering/DriverConfig.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>

#include "steering/DriverConfigBlock.h"

namespace {

using NetRanges = std::vector<NetRangeRecord>;

constexpr size_t kMaxAddressLength = 47;

const char* SkipWhiteSpace(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) {
        ++text;
    }
    return text;
}

// White space, a sign, at least one digit, then anything; but after a 0 only white space. Strict about the number,
// because a length of 0 by mistake would steer all traffic.
std::optional<std::uint16_t> ParsePrefixLength(const char* text, int addressBits) {
    text = SkipWhiteSpace(text);
    const bool negative = *text == '-';
    if (negative || *text == '+') {
        ++text;
    }
    const char* digits = text;
    int length = 0;
    for (; *text >= '0' && *text <= '9' && length <= addressBits; ++text) {
        length = 10 * length + (*text - '0');
    }
    if (text == digits || length > (negative ? 0 : addressBits) || (length == 0 && *SkipWhiteSpace(text) != '\0')) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(length);
}

// `rest` is what follows the address: nothing, which stands for that one host, or a slash and the length.
template <size_t AddressSize>
bool FillNetPrefix(NetPrefix<AddressSize>& prefix, int family, const char* address, const char* rest) {
    constexpr std::uint16_t kAddressBits = 8 * AddressSize;
    prefix = {};
    const auto length = *rest == '/' ? ParsePrefixLength(rest + 1, kAddressBits) : kAddressBits;
    if (!length || inet_pton(family, address, prefix.m_abAddress) != 1) {
        return false;
    }
    std::ranges::reverse(prefix.m_abAddress);
    prefix.m_nLength = *length;
    return true;
}

// Fills in the family, the address and the prefix length. It runs for each of up to 100,000 networks, so it reads
// the text in one pass.
bool ParseIpPrefix(const char* text, NetRangeRecord& record) {
    char address[kMaxAddressLength + 1];
    size_t length = 0;
    bool hasColon = false;
    for (; text[length] != '\0' && text[length] != '/'; ++length) {
        if (length == kMaxAddressLength) {
            return false;
        }
        address[length] = text[length];
        hasColon |= text[length] == ':';
    }
    address[length] = '\0';
    const char* rest = text + length;
    if (hasColon || std::strchr(rest, ':') != nullptr) {
        record.m_eFamily = NetFamily::Ipv6;
        return FillNetPrefix(record.m_ipv6, AF_INET6, address, rest);
    }
    record.m_eFamily = NetFamily::Ipv4;
    return FillNetPrefix(record.m_ipv4, AF_INET, address, rest);
}

void AddNetRange(NetRanges& ranges, const char* text, TunnelKind kind, NetAction action) {
    NetRangeRecord record{};
    record.m_eAction = action;
    record.m_eKind = kind;
    if (ParseIpPrefix(text, record)) {
        ranges.push_back(record);
    }
}

void NetRangesFromJsonArray(NetRanges& ranges, const cJSON* array, TunnelKind kind, NetAction action) {
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, array) {
        if (cJSON_IsString(element)) {
            AddNetRange(ranges, element->valuestring, kind, action);
        }
    }
}

// The resolvers go through the IA tunnel even while IA itself is off.
void NetRangesFromStrings(NetRanges& ranges, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        AddNetRange(ranges, text.c_str(), TunnelKind::Ia, NetAction::Redirect);
    }
}

std::vector<std::byte> Serialize(const TunnelEndpoint& endpoint, UdpMode udpMode, const NetRanges& ranges) {
    const DriverConfigBlock header{endpoint.m_nUdpLocalPort, endpoint.m_nTcpLocalPort, endpoint.m_nProcessId, udpMode,
                                   ranges.size()};
    const auto records = std::as_bytes(std::span(ranges));
    std::vector<std::byte> block(sizeof header + records.size());
    std::memcpy(block.data(), &header, sizeof header);
    std::ranges::copy(records, block.begin() + sizeof header);
    return block;
}

}  // namespace

DriverConfig BuildDriverConfig(const cJSON* policy, const std::vector<std::string>& secureDnsNets,
                               const TunnelEndpoint& endpoint) {
    const cJSON* iaSwitch = cJSON_GetObjectItem(policy, "is_ia_enabled");
    const cJSON* iaRedirect = cJSON_GetObjectItem(policy, "ia_redirect_nets");
    const cJSON* iaIgnore = cJSON_GetObjectItem(policy, "ia_ignore_nets");
    const cJSON* paSwitch = cJSON_GetObjectItem(policy, "is_pa_enabled");
    const cJSON* paRedirect = cJSON_GetObjectItem(policy, "pa_redirect_nets");
    const cJSON* udpModeName = cJSON_GetObjectItem(policy, "udp_mode");
    if (!cJSON_IsBool(iaSwitch) || !cJSON_IsArray(iaRedirect) || !cJSON_IsArray(iaIgnore) || !cJSON_IsBool(paSwitch) ||
        !cJSON_IsArray(paRedirect) || !cJSON_IsString(udpModeName)) {
        return {};
    }

    const bool iaEnabled = cJSON_IsTrue(iaSwitch);
    const bool paEnabled = cJSON_IsTrue(paSwitch);
    // Any element counts here, also one that will not parse; the resolvers alone never make a block.
    const int elements = (iaEnabled ? cJSON_GetArraySize(iaRedirect) + cJSON_GetArraySize(iaIgnore) : 0) +
                         (paEnabled ? cJSON_GetArraySize(paRedirect) : 0);
    if (elements == 0) {
        return {DriverConfig::Outcome::NoEnabledNetwork, iaEnabled, paEnabled, {}};
    }

    try {
        NetRanges ranges;
        ranges.reserve(static_cast<size_t>(elements) + secureDnsNets.size());
        if (iaEnabled) {
            NetRangesFromJsonArray(ranges, iaRedirect, TunnelKind::Ia, NetAction::Redirect);
            NetRangesFromJsonArray(ranges, iaIgnore, TunnelKind::Ia, NetAction::Ignore);
        }
        if (paEnabled) {
            NetRangesFromJsonArray(ranges, paRedirect, TunnelKind::Pa, NetAction::Redirect);
        }
        NetRangesFromStrings(ranges, secureDnsNets);
        const UdpMode udpMode = _stricmp(udpModeName->valuestring, "dns") == 0 ? UdpMode::Dns : UdpMode::Other;
        return {DriverConfig::Outcome::Built, iaEnabled, paEnabled, Serialize(endpoint, udpMode, ranges)};
    } catch (const std::bad_alloc&) {
        return {};
    }
}
