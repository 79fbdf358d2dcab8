// Measures the shipped DLL on the sandbox and prints a table. It asserts no timing.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "pub/Utils/Json.h"
#include "sandbox/Host.h"

namespace {

constexpr char kSignIn[] = R"({"is_authed":true,"authCookieName":"a","authCookieValue":"b","pa":[],"ia":[]})";
constexpr char kSignOut[] = R"({"is_authed":false})";
constexpr const char* kNetworkLists[] = {"ia_redirect_nets", "ia_ignore_nets", "pa_redirect_nets"};

// Spread evenly over the three lists; every fourth network is IPv6.
std::string MakePolicy(int networks) {
    std::string policy = R"({"is_ia_enabled":true,"is_pa_enabled":true,"udp_mode":"dns","ia_bypass_domains":[],)"
                         R"("pa_domains":[],"dns_bypass_domains":[],"secureDnsNets":["192.0.2.53"])";
    for (int list = 0; list < 3; ++list) {
        policy += ",\"" + std::string(kNetworkLists[list]) + "\":[";
        for (int n = list; n < networks; n += 3) {
            char text[64];
            std::snprintf(text, sizeof text, n % 4 == 0 ? "\"fd00:%x:%x:%x::/64\"," : "\"10.%d.%d.%d/32\",", n >> 16,
                          (n >> 8) & 255, n & 255);
            policy += text;
        }
        policy.back() = ']';
    }
    return policy + '}';
}

// What no implementation can avoid: parsing the policy, converting its addresses and logging it.
void RunFloor(const std::string& policy, std::ofstream& log) {
    const JsonTree tree(cJSON_Parse(policy.c_str()));
    for (const char* name : kNetworkLists) {
        for (const cJSON* net = cJSON_GetObjectItem(tree.get(), name)->child; net != nullptr; net = net->next) {
            char* text = net->valuestring;
            *std::strchr(text, '/') = '\0';
            in6_addr address{};
            if (inet_pton(std::strchr(text, ':') != nullptr ? AF_INET6 : AF_INET, text, &address) != 1) {
                throw std::runtime_error("a bad address");
            }
        }
    }
    for (size_t at = 0; at < policy.size(); at += 4000) {
        log << std::string_view(policy).substr(at, 4000) << std::endl;
    }
}

class CTimes {
public:
    void Add(const std::function<void()>& action) {
        const auto start = std::chrono::steady_clock::now();
        action();
        m_vecMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }

    double Median() {
        std::ranges::sort(m_vecMs);
        return m_vecMs[m_vecMs.size() / 2];
    }

private:
    std::vector<double> m_vecMs;
};

struct Usage {
    long m_nHeapBytes = 0;
    long m_nHeapBlocks = 0;
    long m_nHandles = 0;
};

// Of the whole process. Wine does not count handles, so every likely value is tried.
Usage MeasureUsage() {
    Usage usage;
    HANDLE heaps[64];
    const DWORD heapCount = std::min<DWORD>(GetProcessHeaps(std::size(heaps), heaps), std::size(heaps));
    for (DWORD heap = 0; heap < heapCount; ++heap) {
        for (PROCESS_HEAP_ENTRY entry{}; HeapWalk(heaps[heap], &entry);) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
                usage.m_nHeapBytes += static_cast<long>(entry.cbData);
                ++usage.m_nHeapBlocks;
            }
        }
    }
    for (ULONG_PTR value = 4; value < 0x8000; value += 4) {
        DWORD flags = 0;
        usage.m_nHandles += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? 1 : 0;
    }
    return usage;
}

void SignIn(CHost& host) {
    host.Deliver(ROUTER_MSG_AUTH_INFO, kSignIn);
    host.Journal().WaitFor("WaitOmbrick");
}

void SignOut(CHost& host) {
    host.Deliver(ROUTER_MSG_AUTH_INFO, kSignOut);
    host.WaitForWorker();
    host.Journal().Take();
}

void MeasurePolicies(CHost& host) {
    std::printf("%-28s %10s %10s %9s %14s\n", "Applying a policy", "module ms", "floor ms", "x floor", "x row above");
    std::ofstream floorLog(host.Installation().Root() / L"floor.log");
    SignIn(host);
    double previous = 0;
    for (const int networks : {1'000, 10'000, 100'000}) {
        const std::string policy = MakePolicy(networks);
        CTimes module;
        CTimes floor;
        for (int run = 0; run < 11; ++run) {
            module.Add([&] { host.Deliver(ROUTER_MSG_CONFIG_UPDATE, policy); });
            host.Journal().Take();
            floor.Add([&] { RunFloor(policy, floorLog); });
        }
        if (std::ssize(ReadDriverNetworks()) <= networks) {
            throw std::runtime_error("the driver did not get every network");
        }
        std::printf("  %7d networks           %10.1f %10.1f %9.2f", networks, module.Median(), floor.Median(),
                    module.Median() / floor.Median());
        std::printf(previous > 0 ? " %14.1f\n" : "\n", module.Median() / previous);
        previous = module.Median();
    }
    SignOut(host);
}

void MeasureLatencies(CHost& host) {
    CTimes signIn;
    CTimes query;
    for (int run = 0; run < 51; ++run) {
        host.Deliver(ROUTER_MSG_CONFIG_UPDATE, MakePolicy(10));
        signIn.Add([&] { SignIn(host); });
        query.Add([&] { host.Deliver(ROUTER_MSG_OMBRICK_QUERY); });
        SignOut(host);
    }
    std::printf("\n%-28s %10.2f ms\n", "Status query", query.Median());
    std::printf("%-28s %10.2f ms\n", "Sign-in to policy in force", signIn.Median());
}

void MeasureGrowth(CHost& host) {
    const auto runRounds = [&host](int rounds) {
        for (int round = 0; round < rounds; ++round) {
            SignIn(host);
            host.Deliver(ROUTER_MSG_CONFIG_UPDATE, MakePolicy(10));
            SignOut(host);
        }
        return MeasureUsage();
    };
    const Usage before = runRounds(10);
    const Usage after = runRounds(500);
    std::printf("\n%-28s %10s %10s %9s\n", "500 sign-ins and sign-outs", "before", "after", "growth");
    for (const auto& [name, count] : {std::pair{"heap bytes", &Usage::m_nHeapBytes},
                                      {"heap blocks", &Usage::m_nHeapBlocks},
                                      {"handles", &Usage::m_nHandles}}) {
        std::printf("  %-26s %10ld %10ld %9ld\n", name, before.*count, after.*count, after.*count - before.*count);
    }
}

}  // namespace

int main() {
    _setmode(_fileno(stdout), _O_BINARY);  // Its reader is a Unix terminal.
    try {
        CHost host;
        if (host.Acquire()->Init(&host) != S_OK || host.Plugin()->Start() != S_OK) {
            throw std::runtime_error("the plug-in does not start");
        }
        host.Deliver(ROUTER_MSG_APP_START);
        std::printf("Medians under emulation: compare the ratios, not the times.\n\n");
        MeasurePolicies(host);
        MeasureLatencies(host);
        MeasureGrowth(host);
        return 0;
    } catch (const std::exception& error) {
        std::printf("FAILED: %s\n", error.what());
        return 1;
    }
}
