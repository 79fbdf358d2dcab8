#include "steering/FilterEngine.h"

#include <fwpmu.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "pub/Utils/Handles.h"
#include "pub/Utils/LogUtils.h"
#include "steering/DnsCache.h"
#include "steering/WfpKeys.h"

namespace {

struct Label {
    const wchar_t* m_pszName;
    const wchar_t* m_pszDescription;
};

struct Callout {
    Label m_label;
    GUID m_guidLayer;
    GUID m_guidKey;  // The driver registers its callout function under this key.
};

enum class Direction { Any, Outbound };

struct Filter {
    Label m_label;
    const Callout& m_callout;  // The filter lies on this callout's layer.
    Direction m_eDirection;
};

constexpr Label kCalloutV4{L"RodederCalloutV4", L"IPv4 callout for Rodeder"};
constexpr Label kCalloutV6{L"RodederCalloutV6", L"IPv6 callout for Rodeder"};
constexpr Label kSublayer{L"RodederSublayer", L"Sublayer for Rodeder"};
constexpr Label kFilterV4{L"RodederFilterV4", L"IPv4 filter for Rodeder"};
constexpr Label kFilterV6{L"RodederFilterV6", L"IPv6 filter for Rodeder"};
constexpr Label kInboundFilterV6{kFilterV6.m_pszName, L"IPv6 filter ipv6 inbound for Rodeder"};

constexpr GUID kSublayerKey{0xF18536EA, 0x055E, 0x4455, {0xB3, 0x28, 0xAE, 0x1C, 0xD2, 0xFB, 0x4E, 0xCB}};

constexpr Callout kCallouts[] = {
    {kCalloutV4,
     FWPM_LAYER_ALE_CONNECT_REDIRECT_V4,
     {0xCEC2C9CC, 0x7E52, 0x42E1, {0xA0, 0xFE, 0x3D, 0x5B, 0x0E, 0xD1, 0xE6, 0xA4}}},
    {kCalloutV4,
     FWPM_LAYER_INBOUND_IPPACKET_V4,
     {0x6D974BDE, 0x421B, 0xC41B, {0xE6, 0x74, 0x04, 0x1D, 0x2E, 0x6E, 0x89, 0xE9}}},
    {kCalloutV4,
     FWPM_LAYER_DATAGRAM_DATA_V4,
     {0xB910209B, 0x8DAC, 0x1BB1, {0x5A, 0x18, 0x29, 0x62, 0xD5, 0xA7, 0xA9, 0xD5}}},
    {kCalloutV4,
     FWPM_LAYER_ALE_FLOW_ESTABLISHED_V4,
     {0xEE93719D, 0xAD5D, 0x48C9, {0xAE, 0x46, 0x72, 0x70, 0x36, 0x7D, 0x20, 0x5D}}},
    {kCalloutV6,
     FWPM_LAYER_ALE_CONNECT_REDIRECT_V6,
     {0x246E2810, 0xAC57, 0x47A4, {0xA4, 0x96, 0x6A, 0x36, 0x06, 0xE7, 0xE2, 0xB9}}},
    {kCalloutV6,
     FWPM_LAYER_INBOUND_IPPACKET_V6,
     {0x83CCC899, 0x7C5B, 0x9029, {0x06, 0x34, 0xD4, 0x1D, 0x59, 0x62, 0xC4, 0xC4}}},
    {kCalloutV6,
     FWPM_LAYER_DATAGRAM_DATA_V6,
     {0x08EEBB32, 0xDDAD, 0xCC2A, {0x9B, 0xCC, 0xD5, 0x8D, 0x13, 0xED, 0x99, 0x06}}},
    {kCalloutV6,
     FWPM_LAYER_ALE_FLOW_ESTABLISHED_V6,
     {0x1E3D3D13, 0x0588, 0x4167, {0x82, 0xA3, 0x14, 0xF6, 0x8C, 0x98, 0xDE, 0x86}}},
};

// No slip: for IPv6, datagram data comes before inbound packets.
constexpr Filter kFilters[] = {
    {kFilterV4, kCallouts[0], Direction::Any},        {kFilterV4, kCallouts[1], Direction::Any},
    {kFilterV4, kCallouts[2], Direction::Outbound},   {kFilterV4, kCallouts[3], Direction::Outbound},
    {kFilterV6, kCallouts[4], Direction::Any},        {kFilterV6, kCallouts[6], Direction::Outbound},
    {kInboundFilterV6, kCallouts[5], Direction::Any}, {kFilterV6, kCallouts[7], Direction::Outbound},
};

FWPM_DISPLAY_DATA0 ToDisplayData(const Label& label) {
    return {const_cast<wchar_t*>(label.m_pszName), const_cast<wchar_t*>(label.m_pszDescription)};
}

DWORD AddCallout(HANDLE engine, const Callout& row) {
    FWPM_CALLOUT0 callout{};
    callout.calloutKey = row.m_guidKey;
    callout.displayData = ToDisplayData(row.m_label);
    callout.applicableLayer = row.m_guidLayer;
    return FwpmCalloutAdd0(engine, &callout, nullptr, nullptr);
}

DWORD AddSublayer(HANDLE engine) {
    // The padding too: MinGW declares `flags` 16 bits wide, and Windows reads 32.
    FWPM_SUBLAYER0 sublayer;
    std::memset(&sublayer, 0, sizeof sublayer);
    sublayer.subLayerKey = kSublayerKey;
    sublayer.displayData = ToDisplayData(kSublayer);
    sublayer.weight = UINT16_MAX;
    return FwpmSubLayerAdd0(engine, &sublayer, nullptr);
}

DWORD AddFilter(HANDLE engine, const Filter& row) {
    FWPM_FILTER_CONDITION0 outbound{};
    outbound.fieldKey = FWPM_CONDITION_DIRECTION;
    outbound.matchType = FWP_MATCH_EQUAL;
    outbound.conditionValue.type = FWP_UINT32;
    outbound.conditionValue.uint32 = FWP_DIRECTION_OUTBOUND;
    UINT64 weight = UINT64_MAX;

    FWPM_FILTER0 filter{};
    filter.displayData = ToDisplayData(row.m_label);
    filter.layerKey = row.m_callout.m_guidLayer;
    filter.subLayerKey = kSublayerKey;
    filter.weight.type = FWP_UINT64;
    filter.weight.uint64 = &weight;
    filter.action.type = FWP_ACTION_CALLOUT_TERMINATING;
    filter.action.calloutKey = row.m_callout.m_guidKey;
    if (row.m_eDirection == Direction::Outbound) {
        filter.numFilterConditions = 1;
        filter.filterCondition = &outbound;
    }
    UINT64 filterId = 0;
    return FwpmFilterAdd0(engine, &filter, nullptr, &filterId);
}

DWORD AddObjectsAndCommit(HANDLE engine) {
    for (const Callout& callout : kCallouts) {
        if (const DWORD status = AddCallout(engine, callout)) {
            return status;
        }
    }
    if (const DWORD status = AddSublayer(engine)) {
        return status;
    }
    for (const Filter& filter : kFilters) {
        if (const DWORD status = AddFilter(engine, filter)) {
            return status;
        }
    }
    return FwpmTransactionCommit0(engine);
}

}  // namespace

DWORD CFilterEngine::StartVelkFiltrer() {
    FWPM_SESSION0 session{};
    session.flags = FWPM_SESSION_FLAG_DYNAMIC;
    HANDLE opened = nullptr;
    if (const DWORD status = FwpmEngineOpen0(nullptr, RPC_C_AUTHN_WINNT, nullptr, &session, &opened)) {
        g_logUtils.LogInfo(L"FwpmEngineOpen error, status = %x", status);
        return status;
    }
    Owned<HANDLE, FwpmEngineClose0> engine(opened);
    if (const DWORD status = FwpmTransactionBegin0(engine.get(), 0)) {
        g_logUtils.LogInfo(L"FwpmTransactionBegin error, status = %x", status);
        return status;
    }

    const DWORD status = AddObjectsAndCommit(engine.get());
    if (status == ERROR_SUCCESS) {
        m_hFilterEngine = engine.release();
    } else {
        FwpmTransactionAbort0(engine.get());
        engine.reset();
    }
    g_logUtils.LogInfo(L"StartVELKFiltrer end, status = %x", status);
    return status;
}

void CFilterEngine::Close() {
    if (!IsOpen()) {
        return;
    }
    const DWORD status = FwpmEngineClose0(std::exchange(m_hFilterEngine, nullptr));
    FlushDnsCache();
    g_logUtils.LogInfo(L"FwpmEngineClose status = %x", status);
}
