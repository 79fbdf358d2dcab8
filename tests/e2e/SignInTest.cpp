#include <winsock2.h>

#include "e2e/PluginFixture.h"

namespace {

using SigningIn = PluginFixture;

TEST_F(SigningIn, OnlyHandsANewTokenToARunningTunnel) {
    BootAndSignIn();
    m_host.Deliver(ROUTER_MSG_AUTH_INFO, With(SignInPayload("2"), "pa", ""));
    EXPECT_THAT(Calls(), ElementsAre("SetTunnelToken sid=secret-2"));
    EXPECT_THAT(Log(), ElementsAre("INFO - isAuthed is true", "INFO - Ombrick is started, update Token: sid"));

    m_host.DropTunnel();
    m_host.WaitForWorker();
    Forget();
    SignIn("3");
    WaitForTunnel();
    EXPECT_THAT(Calls(), ElementsAre("StartOmbrick", "SetTunnelToken sid=secret-3", "worker begins", "WaitOmbrick"));
}

TEST_F(SigningIn, ASignOutWhileSignedOutOnlyClosesTheFilters) {
    Boot();
    SignOut();
    EXPECT_THAT(Calls(), ElementsAre("filters removed"));
}

TEST_F(SigningIn, StopsAtWhatIsMissingAndSucceedsLater) {
    Boot(false);
    m_host.FilterEngine().FailAfter(0, 5);
    SignIn();
    EXPECT_THAT(Log().back(), StartsWith("INFO - Filter start failed("));

    const std::tuple<const char*, const char*, const char*> gaps[] = {
        {"authCookieValue", "1", "INFO - Filter start OK."},
        {"authCookieName", "", "INFO - isAuthed is true"},
        {"pa", "{}", "INFO - Get paServerList failed."},
        {"ia", "", "INFO - Get iaServerList failed."},
    };
    for (const auto& [member, value, lastLine] : gaps) {
        m_host.Deliver(ROUTER_MSG_AUTH_INFO, With(SignInPayload(), member, value));
        EXPECT_EQ(Log().back(), lastLine);
    }
    {
        CImportPatches imports(GetModuleHandleW(L"Ombrick.dll"));
        FAIL_IMPORT(imports, WSAStartup, WSASYSNOTREADY, 0);
        SignIn();
    }
    EXPECT_THAT(Calls(), ElementsAre(kSendReady, "filters added"));

    m_host.Tunnel().m_pszStartResult = "no route";
    SignIn();
    EXPECT_EQ(Log().back(), "INFO - Start Ombrick failed:no route");
    EXPECT_THAT(Calls(), ElementsAre("StartOmbrick"));

    m_host.Tunnel().m_pszStartResult = "";
    {
        CImportPatches imports(GetModuleHandleW(L"Ombrick.dll"));
        FAIL_IMPORT(imports, CreateThread, nullptr, ERROR_NOT_ENOUGH_MEMORY);
        SignIn();
    }
    EXPECT_EQ(Log().back(), "FATAL - Start Ombrick CreateThread failed: 8");
    EXPECT_THAT(Calls(), ElementsAre("StartOmbrick", "SetTunnelToken sid=secret-1", "CloseOmbrick"));

    m_host.Deliver(ROUTER_MSG_AUTH_INFO, With(SignInPayload(), "ia", R"([{"authCookieValue":"secret-inside"}])"));
    WaitForTunnel();
    EXPECT_THAT(ArgumentsOf("StartOmbrick"), HasSubstr("secret-inside")) << "masked for the log only";

    m_host.Shutdown();
    m_host.Unload();
    EXPECT_EQ(GetModuleHandleW(L"Ombrick.dll"), nullptr) << "the worker that never was holds no reference";
}

class SigningInWithout : public PluginFixture, public testing::WithParamInterface<const char*> {};

TEST_P(SigningInWithout, FailsTheStart) {
    HideExports({GetParam()});
    Boot();
    SignIn();
    EXPECT_THAT(Calls(), ElementsAre(kSendReady));
    EXPECT_THAT(Log().back(), StartsWith("INFO - Start Ombrick failed:"));
}

INSTANTIATE_TEST_SUITE_P(, SigningInWithout, testing::Values("StartOmbrick", "WaitOmbrick"),
                         [](const auto& row) { return row.param; });

TEST_F(SigningIn, SkipsEveryOtherMissingEntryPoint) {
    HideExports({"CloseOmbrick", "FreeOmbrickErrMem", "SetIAEnableFlag", "SetTunnelDeviceAttribute",
                 "SetTunnelDnsDomains", "SetTunnelToken", "StatusOmbrick", "SetTunnelServer", "SetTunnelServerAuto",
                 "SetPaEnabled"});
    m_host.Tunnel().m_pszWaitResult = nullptr;
    BootAndSignIn();
    SendPolicy("10.1.0.0/16");
    m_host.Deliver(ROUTER_MSG_OMBRICK_CONNECT);
    m_host.Deliver(ROUTER_MSG_OMBRICK_DEVATTR);
    m_host.Deliver(ROUTER_MSG_OMBRICK_SET_POP, R"({"tunnel":"pa","auto":true})");
    m_host.Deliver(ROUTER_MSG_OMBRICK_SET_POP, R"({"tunnel":"pa","server":"s","zone":"z"})");
    SignOut();
    EXPECT_THAT(Calls(), ElementsAre("driver update", "browser off", "browser off", "filters removed", "driver clean"));
}

}  // namespace
