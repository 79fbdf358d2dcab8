#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <cstring>

#include "e2e/PluginFixture.h"
#include "pub/Utils/DnsInterfaceSettings.h"

namespace {

using Messages = PluginFixture;

TEST_F(Messages, LogsEveryMessageThatHasAPayload) {
    Boot();
    const RouterMessageCallback callback = m_host.Callback(ROUTER_MSG_AUTH_INFO);
    EXPECT_EQ(callback(1, L"A", L"B", 0, ROUTER_MSG_APP_CLOSE, nullptr, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(callback(-2, nullptr, nullptr, 0, 48, "%s%n caf\xE9", 3, 0, nullptr, nullptr), 0);
    m_host.Deliver(ROUTER_MSG_OMBRICK_DEVATTR, "");
    m_host.Deliver(ROUTER_MSG_AUTH_INFO, R"({"AuthCookieValue":"secret-1","x":1})");
    m_host.Deliver(ROUTER_MSG_AUTH_INFO, R"({"authCookieValue":"secret-1")");
    EXPECT_THAT(
        FullLog(),
        ElementsAre("INFO -  : MsgType:[-2], From[(null)], To[(null)], MsgID[0x30], Length[3], Msg[%s%n café]",
                    "INFO - ROUTER_MSG_OMBRICK_DEVATTR : MsgType:[1], From[CoreManager], To[Ombrick], MsgID[0x34], "
                    "Length[1], Msg[]",
                    testing::EndsWith(R"(MsgID[0x11], Length[37], Msg[{"AuthCookieValue":"***","x":1}])"),
                    "FATAL - OnMessageAuthInfo: cJSON_GetObjectItem(is_authed) failed.",
                    testing::EndsWith("Msg[<withheld>]"), "FATAL - OnMessageAuthInfo: Parse auth info json failed."));
    EXPECT_THAT(Calls(), IsEmpty());
}

TEST_F(Messages, AnswersStatusRequestsOnlyWhileTheTunnelRuns) {
    const auto askAll = [this] {
        m_host.Plugin()->ReportStatus();
        m_host.Deliver(ROUTER_MSG_OMBRICK_DEVATTR, "attributes");
        return Lines{m_host.Deliver(ROUTER_MSG_OMBRICK_CONNECT), m_host.Deliver(ROUTER_MSG_OMBRICK_DISCONNECT),
                     m_host.Deliver(ROUTER_MSG_OMBRICK_QUERY)};
    };
    Boot();
    EXPECT_THAT(askAll(), ElementsAre("", "", ""));
    EXPECT_THAT(Calls(), IsEmpty());
    EXPECT_THAT(Log(), ElementsAre("ERROR - ROUTER_MSG_OMBRICK_CONNECT: isStarted:false.",
                                   "ERROR - ROUTER_MSG_OMBRICK_DISCONNECT: isStarted:false.",
                                   "ERROR - ROUTER_MSG_OMBRICK_QUERY: isStarted:false."));
    SignIn();
    WaitForTunnel();
    Forget();

    m_host.Tunnel().m_pszStatus = "up";
    EXPECT_THAT(askAll(), ElementsAre("up", "up", "up"));
    EXPECT_THAT(Calls(), ElementsAre("StatusOmbrick", "send 48 up [Ombrick>, length 3, flag 1]",
                                     "SetTunnelDeviceAttribute attributes", "SetPaEnabled 1", "StatusOmbrick",
                                     "SetPaEnabled 0", "StatusOmbrick", "StatusOmbrick"));
    EXPECT_THAT(Log(), ElementsAre("INFO - up", "INFO - ROUTER_MSG_OMBRICK_CONNECT: Ombrick status:up",
                                   "INFO - ROUTER_MSG_OMBRICK_DISCONNECT: up", "INFO - ROUTER_MSG_OMBRICK_QUERY: up"));

    m_host.Tunnel().m_pszStatus = nullptr;
    EXPECT_THAT(askAll(), ElementsAre("", "", ""));
    EXPECT_THAT(Calls({"send"}), IsEmpty());
    EXPECT_THAT(Log(), ElementsAre("ERROR - ROUTER_MSG_OMBRICK_CONNECT: Get StatusOmbrick failed.",
                                   "ERROR - ROUTER_MSG_OMBRICK_DISCONNECT: Get StatusOmbrick failed.",
                                   "ERROR - ROUTER_MSG_OMBRICK_QUERY: Get StatusOmbrick failed."));
}

TEST_F(Messages, RepliesWholeOrNotAtAll) {
    BootAndSignIn();
    m_host.Tunnel().m_pszStatus = "up";
    const auto query = [this](char* reply, std::uint32_t* size) {
        m_host.Callback(ROUTER_MSG_OMBRICK_QUERY)(0, L"", L"", 0, ROUTER_MSG_OMBRICK_QUERY, "", 1, 0, reply, size);
    };
    std::string reply = "xxxx";
    std::uint32_t size = 2;
    query(reply.data(), &size);
    query(reply.data(), nullptr);
    EXPECT_EQ(reply, "xxxx");
    EXPECT_EQ(size, 2);

    for (const std::uint32_t capacity : {3U, 4U}) {
        reply = "xxxx";
        size = capacity;
        query(nullptr, &size);
        EXPECT_EQ(size, capacity);
        query(reply.data(), &size);
        EXPECT_EQ(reply, std::string("up\0x", 4));
        EXPECT_EQ(size, 3);
    }
}

TEST_F(Messages, TheApplicationOpensAndClosesTheSteering) {
    Boot(false);
    SendPolicy("10.1.0.0/16");
    m_host.Deliver(ROUTER_MSG_APP_CLOSE);
    m_host.FilterEngine().FailAfter(0, 5);
    m_host.Deliver(ROUTER_MSG_APP_START);
    EXPECT_THAT(Log(), ElementsAre("ERROR - OnOmbrickConfigUpdate: m_bVELKClosed: TRUE",
                                   "INFO - APP Close: isAuthed(0), isInited(1), FilterEngine(0x00000000).",
                                   "INFO - FwpmEngineOpen error, status = 5",
                                   StartsWith("INFO - APP start:Filter start failed(")));
    m_host.Deliver(ROUTER_MSG_APP_START);
    m_host.Deliver(ROUTER_MSG_APP_START);
    EXPECT_THAT(Calls(), ElementsAre(kSendReady, kSendReady, "filters added", kSendReady));

    SignIn();
    WaitForTunnel();
    EXPECT_THAT(Calls({"driver"}), IsEmpty()) << "the early policy was dropped";
    EXPECT_THAT(Log(), Contains("ERROR - OnOmbrickConfigUpdate: config json parse error"));

    m_host.Deliver(ROUTER_MSG_APP_CLOSE);
    EXPECT_THAT(Log(), ElementsAre(StartsWith("INFO - APP Close: isAuthed(1), isInited(1), FilterEngine(0x"),
                                   "INFO - velkCleanConfig", "INFO - APP close: stop filter.",
                                   "INFO - FwpmEngineClose status = 0"));
    SendPolicy("10.1.0.0/16");
    m_host.Plugin()->ReportStatus();
    EXPECT_THAT(Calls(), ElementsAre("driver clean", "filters removed"));
}

TEST_F(Messages, AppliesThePolicysThreeStepsIndependently) {
    BootAndSignIn();
    const std::string policy = With(PolicyPayload(), "is_disable_chrome_doh", "false");
    const std::pair<std::string, Lines> cases[] = {
        {With(policy, "is_ia_enabled", "true"),
         {"SetTunnelDnsDomains", "driver update", "SetIAEnableFlag 1", "SetPaEnabled 1", "browser free",
          "browser free"}},
        {With(With(With(policy, "is_ia_enabled", "true"), "ia_redirect_nets", R"(["::/0"])"), "is_pa_enabled", "false"),
         {"SetTunnelDnsDomains", "driver update", "SetIAEnableFlag 1", "SetPaEnabled 0", "browser free",
          "browser free"}},
        {With(policy, "pa_domains", ""),
         {"driver update", "SetIAEnableFlag 0", "SetPaEnabled 1", "browser free", "browser free"}},
        {With(policy, "udp_mode", ""), {"SetTunnelDnsDomains", "driver clean", "browser free", "browser free"}},
        {With(policy, "is_pa_enabled", "false"),
         {"SetTunnelDnsDomains", "driver clean", "driver clean", "browser free", "browser free"}},
        {"[1]", {"driver clean", "browser off", "browser off"}},
        {"{", {}},
    };
    for (const auto& [payload, calls] : cases) {
        m_host.Deliver(ROUTER_MSG_CONFIG_UPDATE, payload);
        EXPECT_EQ(Calls(), calls) << payload;
    }
    const Lines log = Log();
    EXPECT_THAT(Lines(log.end() - 2, log.end()), ElementsAre("INFO - OnOmbrickConfigUpdate: update config.",
                                                             "ERROR - OnOmbrickConfigUpdate: config json parse error"));

    FAIL_IMPORT(m_host.Imports(), DeviceIoControl, FALSE, ERROR_GEN_FAILURE);
    m_host.Deliver(ROUTER_MSG_CONFIG_UPDATE, policy);
    EXPECT_THAT(Calls(), ElementsAre("SetTunnelDnsDomains", "browser free", "browser free")) << "no switches";
}

DWORD WINAPI GetDnsSettings(GUID, DnsInterfaceSettings* settings) {
    settings->m_pszNameServer = const_cast<wchar_t*>(L"10.0.0.53");
    return NO_ERROR;
}

void WINAPI FreeDnsSettings(DnsInterfaceSettings*) {}

TEST_F(Messages, TheResolversReachTheTunnelAndTheDriver) {
    BootAndSignIn();
    sockaddr address{AF_INET, {}};
    IP_ADAPTER_UNICAST_ADDRESS unicast{};
    unicast.Address.lpSockaddr = &address;
    REPLACE_IMPORT(m_host.Imports(), GetAdaptersAddresses, [&](auto, ULONG, ULONG, void*, auto* adapter, ULONG*) {
        *adapter = {};
        adapter->AdapterName = const_cast<char*>("");
        adapter->FriendlyName = const_cast<wchar_t*>(L"");
        adapter->FirstUnicastAddress = &unicast;
        return NO_ERROR;
    });
    REPLACE_IMPORT(m_host.Imports(), ConvertInterfaceIndexToLuid, [](auto...) { return NO_ERROR; });
    REPLACE_IMPORT(m_host.Imports(), ConvertInterfaceLuidToGuid, [](auto...) { return NO_ERROR; });
    REPLACE_IMPORT(m_host.Imports(), GetProcAddress, [](auto real, HMODULE module, std::string_view name) {
        const std::map<std::string_view, void*> added = {
            {"GetInterfaceDnsSettings", reinterpret_cast<void*>(GetDnsSettings)},
            {"FreeInterfaceDnsSettings", reinterpret_cast<void*>(FreeDnsSettings)}};
        return added.contains(name) ? reinterpret_cast<FARPROC>(added.at(name)) : real(module, name.data());
    });

    SendPolicy("10.1.0.0/16");
    EXPECT_THAT(Compact(ArgumentsOf("SetTunnelDnsDomains")),
                HasSubstr(R"("secure_dns_nets":["10.0.0.53","192.0.2.53"])"));
    EXPECT_THAT(ReadDriverNetworks(),
                ElementsAre("PA redirect 10.1.0.0/16", "IA redirect 10.0.0.53/32", "IA redirect 192.0.2.53/32"));
}

TEST_F(Messages, TheDriverLearnsThePortsThatTheTunnelGot) {
    Boot();
    SendPolicy("10.1.0.0/16");
    SignIn();
    WaitForTunnel();
    const JsonTree config = Parse(ArgumentsOf("StartOmbrick"));
    const std::string block = ReadDriverBlock().value();
    const auto number = [&](size_t offset, size_t size) {
        DWORD value = 0;
        std::memcpy(&value, &block.at(offset), size);
        return std::to_string(value);
    };
    EXPECT_EQ(StringOrEmpty(cJSON_GetObjectItem(config.get(), "local-port-udp")), "0.0.0.0:" + number(0, 2));
    EXPECT_EQ(StringOrEmpty(cJSON_GetObjectItem(config.get(), "local-port")), "0.0.0.0:" + number(2, 2));
    EXPECT_EQ(number(4, 4), std::to_string(GetCurrentProcessId()));
}

TEST_F(Messages, APopChoiceReachesTheTunnelNowAndAfterARestart) {
    const fs::path settings = m_host.Installation().PluginDir() / L"Ombrick.json";
    Boot();
    for (const char* incomplete : {"{", "{}", R"({"tunnel":"pa","server":"p1"})", R"({"tunnel":"pa","auto":"true"})"}) {
        m_host.Deliver(ROUTER_MSG_OMBRICK_SET_POP, incomplete);
    }
    EXPECT_FALSE(fs::exists(settings));

    m_journal.OnNext("SetTunnelServerAuto", [&] { EXPECT_FALSE(fs::exists(settings)); });
    m_journal.OnNext("SetTunnelServer ia", [&] { EXPECT_THAT(ReadBytes(settings), HasSubstr("i1")); });
    m_host.Deliver(ROUTER_MSG_OMBRICK_SET_POP, R"({"TUNNEL":"PA","auto":true,"zone":"unread"})");
    m_host.Deliver(ROUTER_MSG_OMBRICK_SET_POP, R"({"tunnel":"ia","server":"i1","zone":"z1"})");
    m_host.Deliver(ROUTER_MSG_OMBRICK_SET_POP, R"({"tunnel":"ÉX","server":7,"zone":"z"})");
    EXPECT_THAT(Calls(), ElementsAre("SetTunnelServerAuto pa", "SetTunnelServer ia i1 z1", "SetTunnelServer Éx  z"));
    EXPECT_THAT(
        Log(), ElementsAre("INFO - SetOmbrickPoP:[pa],auto:true", "INFO - SetOmbrickPoP:Tunnel[ia],Zone[z1],Server[i1]",
                           "INFO - SetOmbrickPoP:Tunnel[Éx],Zone[z],Server[]"));

    fs::remove(settings);
    m_host.Plugin()->Stop();
    m_host.Release();
    EXPECT_EQ(Compact(ReadBytes(settings)), Compact(R"({
        "autoPoPSelectionPA": true, "paPoPSelectionZone": "", "paPoPSelectionServer": "",
        "autoPoPSelectionIA": false, "iaPoPSelectionZone": "z1", "iaPoPSelectionServer": "i1"})"));

    Boot();
    SignIn();
    EXPECT_THAT(Compact(ArgumentsOf("StartOmbrick")),
                HasSubstr(R"({"pa":[{"ombrickServer":"p1","zone":"z1"}],)"
                          R"("ia":[{"ombrickServer":"i1","zone":"z1","manualSelected":true}]})"));
}

TEST_F(Messages, TakesBadInputWithoutACrashOrALeak) {
    BootAndSignIn();
    const std::string nested = std::string(998, '[') + std::string(998, ']');
    const std::string payloads[] = {
        '"' + std::string(2'000'000, 'x') + '"',
        "",
        "\xFF\xFE%s%n%999999d\xED\xA0\x80",
        std::string(100'000, '['),
        With(PolicyPayload(), "pa_domains", nested),
        With(SignInPayload(), "authCookieValue", nested),
        R"({"is_authed":1,"tunnel":[],"auto":{},"server":null,"zone":"\ud83d\ude00%s","udp_mode":[]})",
    };
    const auto deliverAll = [&] {
        for (const std::string& payload : payloads) {
            for (const std::uint32_t id : {17, 19, 49, 52, 53}) {
                m_host.Deliver(static_cast<RouterMessageId>(id), payload);
            }
        }
    };
    deliverAll();  // Lets the log and the settings reach their size.

    int blocks = 0;
    REPLACE_IMPORT(m_host.Imports(), malloc, [&](auto real, size_t size) { return ++blocks, real(size); });
    REPLACE_IMPORT(m_host.Imports(), free, [&](auto real, void* block) {
        blocks -= block != nullptr ? 1 : 0;
        real(block);
    });
    deliverAll();
    EXPECT_EQ(blocks, 0);
    EXPECT_EQ(m_host.Deliver(ROUTER_MSG_OMBRICK_QUERY), R"({"state":"connected"})");
    m_host.Shutdown();
    m_host.Unload();  // While the counter is still there.
}

TEST_F(Messages, KeepsExceptionsFromTheHostAndCarriesOn) {
    const std::string large(100'000, 'x');
    Boot();
    m_host.Deliver(ROUTER_MSG_CONFIG_UPDATE, With(PolicyPayload(), "secureDnsNets", "[\"" + large + "\"]"));
    m_host.Tunnel().m_pszStatus = large.c_str();
    // The first one of that size goes to the JSON parser, which does not throw.
    REPLACE_IMPORT(m_host.Imports(), malloc, [granted = false](auto real, size_t size) mutable {
        return size >= 100'000 && std::exchange(granted, true) ? nullptr : real(size);
    });
    SignIn();
    WaitForTunnel();
    EXPECT_THAT(Log(), Contains("FATAL - OmbrickWorkerThread: exception: std::bad_alloc"));

    m_host.Deliver(ROUTER_MSG_OMBRICK_QUERY);
    EXPECT_EQ(m_host.Plugin()->ReportStatus(), E_FAIL);
    EXPECT_THAT(Log(), ElementsAre("FATAL - OnRouterMessage: exception: std::bad_alloc",
                                   "FATAL - ReportStatus: exception: std::bad_alloc"));
    SignOut();
    EXPECT_FALSE(m_host.Tunnel().m_bRunning) << "a failed status report does not end the sign-out";
}

}  // namespace
