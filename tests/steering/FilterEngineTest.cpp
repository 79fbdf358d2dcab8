#include <gmock/gmock.h>

#include "sandbox/FakeFilterEngine.h"
#include "steering/FilterEngine.h"
#include "support/Log.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

class FilterEngine : public testing::Test {
protected:
    CTestLog m_log;
    Lines m_vecCalls;
    CImportPatches m_patches;
    CFakeFilterEngine m_platform{m_patches, [this](const std::string& call) { m_vecCalls.push_back(call); }};
    CFilterEngine m_engine;
};

Lines ExpectedObjects() {
    const std::string places[] = {
        "{CEC2C9CC-7E52-42E1-A0FE-3D5B0ED1E6A4} layer {C6E63C8C-B784-4562-AA7D-0A67CFCAF9A3} flags 0",
        "{6D974BDE-421B-C41B-E674-041D2E6E89E9} layer {C86FD1BF-21CD-497E-A0BB-17425C885C58} flags 0",
        "{B910209B-8DAC-1BB1-5A18-2962D5A7A9D5} layer {3D08BF4E-45F6-4930-A922-417098E20027} flags 0",
        "{EE93719D-AD5D-48C9-AE46-7270367D205D} layer {AF80470A-5596-4C13-9992-539E6FE57967} flags 0",
        "{246E2810-AC57-47A4-A496-6A3606E7E2B9} layer {587E54A7-8046-42BA-A0AA-B716250FC7FD} flags 0",
        "{83CCC899-7C5B-9029-0634-D41D5962C4C4} layer {F52032CB-991C-46E7-971D-2601459A91CA} flags 0",
        "{08EEBB32-DDAD-CC2A-9BCC-D58D13ED9906} layer {FA45FE2F-3CBA-4427-87FC-57B9A4B10D00} flags 0",
        "{1E3D3D13-0588-4167-82A3-14F68C98DE86} layer {7021D2B3-DFA4-406E-AFEB-6AFAF7E70EFD} flags 0",
    };
    const std::string callout4 = "callout RodederCalloutV4 (IPv4 callout for Rodeder) key ";
    const std::string callout6 = "callout RodederCalloutV6 (IPv6 callout for Rodeder) key ";
    const std::string filter4 = "filter RodederFilterV4 (IPv4 filter for Rodeder) callout ";
    const std::string filter6 = "filter RodederFilterV6 (IPv6 filter for Rodeder) callout ";
    const std::string always = " action 5003 weight ffffffffffffffff";
    const std::string outbound = always + " if {8784C146-CA97-44D6-9FD1-19FB1840CBF7} == 0";
    return {
        callout4 + places[0],
        callout4 + places[1],
        callout4 + places[2],
        callout4 + places[3],
        callout6 + places[4],
        callout6 + places[5],
        callout6 + places[6],
        callout6 + places[7],
        "sublayer RodederSublayer (Sublayer for Rodeder) key {F18536EA-055E-4455-B328-AE1CD2FB4ECB} flags 0 weight "
        "65535",
        filter4 + places[0] + always,
        filter4 + places[1] + always,
        filter4 + places[2] + outbound,
        filter4 + places[3] + outbound,
        filter6 + places[4] + always,
        filter6 + places[6] + outbound,
        "filter RodederFilterV6 (IPv6 filter ipv6 inbound for Rodeder) callout " + places[5] + always,
        filter6 + places[7] + outbound,
    };
}

TEST_F(FilterEngine, AddsSeventeenObjectsThatGoWithTheSession) {
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(m_engine.StartVelkFiltrer(), 0);
        EXPECT_THAT(m_platform.Objects(), testing::ElementsAreArray(ExpectedObjects()));
        m_engine.Close();
        m_engine.Close();
        EXPECT_THAT(m_platform.Objects(), IsEmpty());
        EXPECT_THAT(m_log.Take(),
                    ElementsAre("INFO - StartVELKFiltrer end, status = 0", "INFO - DnsFlushResolverCache succeeded\r\n",
                                "INFO - FwpmEngineClose status = 0"));
    }
}

TEST_F(FilterEngine, LeavesNothingBehindWhicheverCallFails) {
    constexpr int kCalls = 1 + 1 + 17 + 1;
    for (int failing = 0; failing < kCalls; ++failing) {
        SCOPED_TRACE(failing);
        m_vecCalls.clear();
        m_platform.FailAfter(failing, 0x8032ABCD);
        EXPECT_EQ(m_engine.StartVelkFiltrer(), 0x8032ABCD);
        EXPECT_FALSE(m_engine.IsOpen());
        EXPECT_THAT(m_platform.Objects(), IsEmpty());
        EXPECT_EQ(m_platform.OpenSessions(), 0);

        const std::pair<std::string, Lines> aftermaths[] = {
            {"FwpmEngineOpen error", {}},
            {"FwpmTransactionBegin error", {"FwpmEngineClose0"}},
            {"StartVELKFiltrer end", {"FwpmTransactionAbort0", "FwpmEngineClose0"}},
        };
        const auto& [line, calls] = aftermaths[std::min(failing, 2)];
        EXPECT_THAT(m_log.Take(), ElementsAre("INFO - " + line + ", status = 8032abcd"));
        EXPECT_EQ(Lines(m_vecCalls.begin() + failing + 1, m_vecCalls.end()), calls);
    }
}

TEST_F(FilterEngine, FailsWhileAnotherSessionHoldsTheKeys) {
    ASSERT_EQ(m_engine.StartVelkFiltrer(), 0);
    EXPECT_EQ(CFilterEngine().StartVelkFiltrer(), 0x80320009);
    EXPECT_EQ(m_platform.Objects().size(), 17);

    m_platform.FailAfter(0, 5);
    m_engine.Close();
    EXPECT_EQ(m_log.Take().back(), "INFO - FwpmEngineClose status = 5");
    EXPECT_FALSE(m_engine.IsOpen()) << "the handle is given up whatever the status";
}

}  // namespace
