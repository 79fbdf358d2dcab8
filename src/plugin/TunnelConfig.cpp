#include "plugin/TunnelConfig.h"

#include <winsock2.h>

#include <algorithm>
#include <utility>

#include "pub/Utils/Text.h"

namespace {

constexpr int kFirstPort = 9000;
constexpr int kLastPort = 9999;
constexpr ULONG kProbedHosts[] = {INADDR_ANY, INADDR_LOOPBACK};

class CWinsock {
public:
    CWinsock() {
        WSADATA data{};
        m_bStarted = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~CWinsock() {
        if (m_bStarted) {
            WSACleanup();
        }
    }
    CWinsock(const CWinsock&) = delete;
    CWinsock& operator=(const CWinsock&) = delete;

    bool IsStarted() const { return m_bStarted; }

private:
    bool m_bStarted;
};

class CProbeSocket {
public:
    explicit CProbeSocket(int protocol)
        : m_hSocket(socket(AF_INET, protocol == IPPROTO_TCP ? SOCK_STREAM : SOCK_DGRAM, protocol)) {}
    ~CProbeSocket() {
        if (m_hSocket != INVALID_SOCKET) {
            closesocket(m_hSocket);
        }
    }
    CProbeSocket(const CProbeSocket&) = delete;
    CProbeSocket& operator=(const CProbeSocket&) = delete;

    bool Bind(ULONG host, std::uint16_t port) const {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(host);
        address.sin_port = htons(port);
        return m_hSocket != INVALID_SOCKET &&
               bind(m_hSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }

private:
    SOCKET m_hSocket;
};

// Windows lets a bind to the wildcard address succeed beside one to a specific address, and the other way round, so
// each is tried, by a socket that is closed before the next.
bool IsPortFree(int protocol, std::uint16_t port) {
    return std::ranges::all_of(kProbedHosts, [&](ULONG host) { return CProbeSocket(protocol).Bind(host, port); });
}

// 0 when there is none.
std::uint16_t FindFreeLocalPort(int protocol, int firstPort) {
    const CWinsock winsock;
    for (auto port = static_cast<std::uint16_t>(firstPort); winsock.IsStarted() && port <= kLastPort; ++port) {
        if (IsPortFree(protocol, port)) {
            return port;
        }
    }
    return 0;
}

JsonTree String(const std::string& text) {
    return JsonTree(cJSON_CreateString(text.c_str()));
}

JsonTree Number(int number) {
    return JsonTree(cJSON_CreateNumber(number));
}

JsonTree Flag(bool flag) {
    return JsonTree(cJSON_CreateBool(flag));
}

JsonTree ServerList(const cJSON* paServers, const cJSON* iaServers) {
    JsonTree list(cJSON_CreateObject());
    const bool filled =
        AddMember(list.get(), "pa", BorrowArray(paServers)) && AddMember(list.get(), "ia", BorrowArray(iaServers));
    return filled ? std::move(list) : nullptr;
}

}  // namespace

std::optional<TunnelPorts> FindTunnelPorts() {
    const std::uint16_t tcp = FindFreeLocalPort(IPPROTO_TCP, kFirstPort);
    const std::uint16_t udp = FindFreeLocalPort(IPPROTO_UDP, tcp + 1);
    const std::uint16_t stats = FindFreeLocalPort(IPPROTO_TCP, udp + 1);
    if (tcp == 0 || udp == 0 || stats == 0) {
        return std::nullopt;
    }
    return TunnelPorts{tcp, udp, stats};
}

JsonText BuildOmbrickConfig(const cJSON* paServers, const cJSON* iaServers, const TunnelPorts& ports,
                            const std::wstring& installDir) {
    // The library expects its paths in the ANSI code page, and "win_7" on every Windows.
    std::string root;
    WideToAnsi(installDir.c_str(), root);
    std::pair<const char*, JsonTree> members[] = {
        {"fingerprint", String("")},
        {"ca-file", String("")},
        {"keepalive", Number(3)},
        {"max-retry-count", Number(-1)},
        {"max-retry-interval", Number(1)},
        {"skip-tls-verification", Flag(false)},
        {"pid", Flag(false)},
        {"hostname", String("")},
        {"verbose", Flag(true)},
        {"logfile", String(root + "\\Plugins\\ombrick\\ombrick.log")},
        {"local-port", String("0.0.0.0:" + std::to_string(ports.m_nTcpLocalPort))},
        {"local-port-udp", String("0.0.0.0:" + std::to_string(ports.m_nUdpLocalPort))},
        {"stats-server-port", String(std::to_string(ports.m_nStatsServerPort))},
        {"os-version", String("win_7")},
        {"token-file", String(root + "\\Plugins\\ombrick\\.ombrick_token")},
        {"server-list", ServerList(paServers, iaServers)},
    };

    const JsonTree config(cJSON_CreateObject());
    for (auto& [name, value] : members) {
        if (!AddMember(config.get(), name, std::move(value))) {
            return nullptr;
        }
    }
    return JsonText(cJSON_Print(config.get()));
}
