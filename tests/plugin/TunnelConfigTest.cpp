#include <winsock2.h>

#include <gmock/gmock.h>

#include "plugin/TunnelConfig.h"
#include "sandbox/ImportPatches.h"
#include "support/JsonHelpers.h"

using testing::FieldsAre;
using testing::Optional;

namespace {

TEST(TunnelConfig, PrintsItsSixteenMembersInOrder) {
    const JsonText text =
        BuildOmbrickConfig(Parse(R"([{"zone":"z"},1])").get(), Parse("[]").get(), {9000, 9001, 9002}, L"C:\\é");
    EXPECT_THAT(text.get(), testing::StartsWith("{\n\t\"fingerprint\":\t\"\",\n"));
    EXPECT_EQ(Compact(text.get()), Compact(R"({
        "fingerprint": "", "ca-file": "", "keepalive": 3, "max-retry-count": -1, "max-retry-interval": 1,
        "skip-tls-verification": false, "pid": false, "hostname": "", "verbose": true,
        "logfile": "C:\\)"
                                           "\xE9"
                                           R"(\\Plugins\\ombrick\\ombrick.log",
        "local-port": "0.0.0.0:9000", "local-port-udp": "0.0.0.0:9001", "stats-server-port": "9002",
        "os-version": "win_7", "token-file": "C:\\)"
                                           "\xE9"
                                           R"(\\Plugins\\ombrick\\.ombrick_token",
        "server-list": {"pa": [{"zone": "z"}, 1], "ia": []}})"));
}

// Which ports this machine has free is not the test's to know, so `isFree` answers for bind. A taken port is held
// on the address `holder` and, as on Windows, can still be bound on another.
std::optional<TunnelPorts> FindPortsWhere(ULONG holder, bool (*isFree)(bool tcp, int port)) {
    CImportPatches patches;
    int openProbes = 0;
    REPLACE_IMPORT(patches, bind, [&](auto, SOCKET probe, const sockaddr* address, int) {
        EXPECT_EQ(++openProbes, 1);
        int type = 0;
        int size = sizeof type;
        getsockopt(probe, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size);
        const auto* inet = reinterpret_cast<const sockaddr_in*>(address);
        const ULONG host = ntohl(inet->sin_addr.s_addr);
        EXPECT_THAT(host, testing::AnyOf(0, 0x7F000001));
        return host != holder || isFree(type == SOCK_STREAM, ntohs(inet->sin_port)) ? 0 : SOCKET_ERROR;
    });
    REPLACE_IMPORT(patches, closesocket, [&](auto real, SOCKET probe) { return --openProbes, real(probe); });
    return FindTunnelPorts();
}

TEST(TunnelConfig, TakesThreeRisingPortsEachFreeForItsProtocol) {
    for (const ULONG holder : {ULONG{INADDR_ANY}, ULONG{INADDR_LOOPBACK}}) {
        SCOPED_TRACE(holder);
        EXPECT_THAT(FindPortsWhere(holder, [](bool, int) { return true; }), Optional(FieldsAre(9000, 9001, 9002)));
        EXPECT_THAT(FindPortsWhere(holder, [](bool tcp, int port) { return tcp == (port % 2 == 1); }),
                    Optional(FieldsAre(9001, 9002, 9003)));
        EXPECT_THAT(FindPortsWhere(holder, [](bool tcp, int port) { return tcp || port >= 9998; }),
                    Optional(FieldsAre(9000, 9998, 9999)));
        EXPECT_FALSE(FindPortsWhere(holder, [](bool tcp, int port) { return tcp || port >= 9999; }));
        EXPECT_FALSE(FindPortsWhere(holder, [](bool tcp, int port) { return !tcp || port < 9000; }));
    }
}

}  // namespace
