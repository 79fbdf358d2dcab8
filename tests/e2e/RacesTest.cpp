// Each race is forced by holding a stand-in at the deciding call, or by calling back from inside it.

#include <future>

#include "e2e/PluginFixture.h"

namespace {

thread_local const char* t_pszHalted = "halted";

class Races : public PluginFixture {
protected:
    Lines TunnelCalls() { return Calls({"StartOmbrick", "SetTunnelToken", "CloseOmbrick"}); }

    // A sign-in without its servers.
    void RefreshToken(const std::string& token) {
        m_host.Deliver(ROUTER_MSG_AUTH_INFO, With(SignInPayload(token), "pa", ""));
    }

    // Runs `delivery` on a thread of its own until that has to wait inside the module, or is done.
    void DeliverBehind(const std::function<void()>& delivery) {
        const std::string halted = "delivery " + std::to_string(m_vecDeliveries.size()) + " halted";
        m_vecDeliveries.push_back(std::async(std::launch::async, [this, delivery, halted] {
            t_pszHalted = halted.c_str();
            delivery();
            m_journal.Record(halted);
        }));
        m_journal.WaitFor(halted);
    }

    void WatchWaits() {
        REPLACE_IMPORT(m_host.Imports(), SleepConditionVariableSRW, [this](auto real, auto... args) {
            m_journal.Record(t_pszHalted);
            return real(args...);
        });
    }

    std::vector<std::future<void>> m_vecDeliveries;
};

TEST_F(Races, TheHostMayAnswerTheAnnouncementWithASignIn) {
    Boot();
    m_journal.OnNext("send 20", [this] { RefreshToken("newer"); });
    SignIn("older");
    WaitForTunnel();
    EXPECT_THAT(Calls({"send", "StartOmbrick", "SetTunnelToken"}),
                ElementsAre(kSendReady, "StartOmbrick", "SetTunnelToken sid=secret-newer"));
}

TEST_F(Races, AnAnswerThatStartsNothingDoesNotCancelTheSignIn) {
    Boot();
    m_journal.OnNext("send 20", [this] { m_host.Deliver(ROUTER_MSG_AUTH_INFO, R"({"is_authed":true})"); });
    SignIn();
    EXPECT_TRUE(m_host.Tunnel().m_bRunning);
}

TEST_F(Races, AnAnswerThatFailsDoesNotCancelTheSignIn) {
    const std::pair<std::function<void()>, Lines> cases[] = {
        {[this] { m_host.FilterEngine().FailAfter(0, 5); }, {"StartOmbrick", "SetTunnelToken sid=secret-newer"}},
        {[this] { m_host.Tunnel().m_pszStartResult = "no route"; },
         {"StartOmbrick", "StartOmbrick", "SetTunnelToken sid=secret-newer"}},
    };
    for (const auto& [obstruct, calls] : cases) {
        Boot(false);
        m_host.Deliver(ROUTER_MSG_OMBRICK_SET_POP, R"({"tunnel":"pa","server":"p1","zone":"z1"})");
        m_journal.OnNext("send 20", [this, &obstruct] {
            obstruct();
            RefreshToken("newer");
            m_host.Tunnel().m_pszStartResult = nullptr;
        });
        SignIn("older");
        EXPECT_EQ(TunnelCalls(), calls);
        // The mark is an entry's last member, so a comma behind it means a second one.
        EXPECT_THAT(Log(), Not(Contains(HasSubstr("manualSelected\":\ttrue,")))) << "marked twice";
        m_host.Shutdown();
    }
}

TEST_F(Races, AMessageUndoneDuringItsAnnouncementGoesNoFurther) {
    const auto appStart = [this] { m_host.Deliver(ROUTER_MSG_APP_START); };
    const auto appClose = [this] { m_host.Deliver(ROUTER_MSG_APP_CLOSE); };
    const auto signIn = [this] { SignIn(); };
    const auto signOut = [this] { SignOut(); };
    const auto stop = [this] { m_host.Plugin()->Stop(); };
    const auto release = [this] { m_host.Release(); };
    const std::pair<std::function<void()>, std::function<void()>> cases[] = {
        {appStart, appClose}, {appStart, stop}, {appStart, release},
        {signIn, signOut},    {signIn, stop},   {signIn, release},
    };
    for (const auto& [message, answer] : cases) {
        Boot(false);
        m_journal.OnNext("send 20", [&answer] { std::async(std::launch::async, answer).get(); });
        message();
        EXPECT_THAT(Calls({"send 20", "filters", "StartOmbrick"}), ElementsAre(kSendReady));
        m_host.Shutdown();
    }
}

TEST_F(Races, ASignInFromInsideTheStatusReportGetsANewTunnel) {
    BootAndSignIn();
    m_journal.OnNext("send 48", [this] {
        SignOut();
        std::async(std::launch::async, [this] { SignIn("2"); }).get();
        SendPolicy("10.2.0.0/16");
    });
    SignOut();
    WaitForTunnel();
    EXPECT_THAT(Calls({"send", "filters", "driver", "StartOmbrick", "SetTunnelToken", "CloseOmbrick", "tunnel ended"}),
                ElementsAre("filters removed", kSendStatus, kSendReady, "filters added", "driver clean", "CloseOmbrick",
                            "tunnel ended", "StartOmbrick", "SetTunnelToken sid=secret-2", "driver update"));
    EXPECT_THAT(ReadDriverNetworks(), Steers("10.2.0.0/16"));
}

TEST_F(Races, ANewTunnelWaitsForTheSignOutEvenIfTheOldOneEndsFirst) {
    BootAndSignIn();
    m_journal.OnNext("send 48", [this] {
        SignIn("2");
        m_host.DropTunnel();
        m_host.WaitForWorker();
        SignIn("3");
        m_journal.Take();
    });
    SignOut();
    EXPECT_THAT(TunnelCalls(), ElementsAre("CloseOmbrick", "StartOmbrick", "SetTunnelToken sid=secret-3"));
    EXPECT_TRUE(m_host.Tunnel().m_bRunning);
}

TEST_F(Races, TheLastSignInAndPolicyWaitForAClosingTunnel) {
    BootAndSignIn();
    CHold ending(m_journal, "tunnel ended");
    SignOut();
    ending.WaitUntilReached();
    Forget();
    SendPolicy("10.2.0.0/16");
    m_journal.OnNext("send 20", [this] { RefreshToken("2"); });
    SignIn("1");
    RefreshToken("3");
    SendPolicy("10.3.0.0/16");
    EXPECT_THAT(Calls(), ElementsAre(kSendReady, "filters added"));

    ending.Release();
    WaitForTunnel();
    EXPECT_THAT(TunnelCalls(), ElementsAre("StartOmbrick", "SetTunnelToken sid=secret-3"));
    EXPECT_THAT(ReadDriverNetworks(), Steers("10.3.0.0/16"));

    SignOut();
    SignIn("4");
    WaitForTunnel();
    EXPECT_THAT(ReadDriverNetworks(), IsEmpty()) << "a policy is applied once";
}

TEST_F(Races, AKeptSignInIsCancelledByWhatComesAfterIt) {
    const std::function<void()> cancellations[] = {
        [this] { SignOut(); },
        [this] { m_host.Plugin()->Stop(); },
        [this] { m_host.Release(); },
    };
    for (const auto& cancel : cancellations) {
        BootAndSignIn();
        CHold ending(m_journal, "tunnel ended");
        SignOut();
        SignIn("2");
        cancel();
        ending.Release();
        m_host.WaitForWorker();
        EXPECT_THAT(Calls({"StartOmbrick"}), IsEmpty());
        m_host.Shutdown();
    }
}

TEST_F(Races, StopCancelsAKeptSignInBeforeItCallsTheHost) {
    BootAndSignIn();
    CHold ending(m_journal, "tunnel ended");
    SignOut();
    SignIn("2");
    m_journal.OnNext("unregister", [&] {
        ending.Release();
        m_host.WaitForWorker();
    });
    m_host.Plugin()->Stop();
    EXPECT_THAT(Calls({"StartOmbrick"}), IsEmpty());
}

TEST_F(Races, NoMessageUndoesAStop) {
    WatchWaits();
    const auto deliverBoth = [this] {
        DeliverBehind([this] { SignIn(); });
        DeliverBehind([this] { m_host.Deliver(ROUTER_MSG_APP_START); });
    };
    for (const char* call : {"unregister", "CloseOmbrick"}) {
        Boot(false);
        m_journal.OnNext(call, deliverBoth);
        m_host.Plugin()->Stop();
        deliverBoth();
        for (const std::future<void>& delivery : m_vecDeliveries) {
            delivery.wait();
        }
        EXPECT_THAT(Calls({"send", "filters", "StartOmbrick"}), IsEmpty()) << call;
        EXPECT_THAT(FullLog(), Contains(HasSubstr(" : MsgType:[")).Times(4)) << call;
        m_host.Shutdown();
    }
}

TEST_F(Races, AStopOvertakesAnAnnouncementFromItsFirstStep) {
    const std::function<void()> messages[] = {
        [this] { SignIn(); },
        [this] { m_host.Deliver(ROUTER_MSG_APP_START); },
    };
    for (const auto& message : messages) {
        Boot(false);
        std::future<HRESULT> stop;
        CHold unregistering(m_journal, "unregister");
        m_journal.OnNext("send 20", [&] {
            stop = std::async(std::launch::async, [this] { return m_host.Plugin()->Stop(); });
            unregistering.WaitUntilReached();
        });
        message();
        EXPECT_THAT(Calls({"filters", "StartOmbrick"}), IsEmpty());
        unregistering.Release();
        stop.get();
        m_host.Shutdown();
    }
}

TEST_F(Races, AStopHoldsUntilALaterStartSubscribes) {
    for (const char* call : {"query", "subscribe"}) {
        Boot(false);
        IVelkPlugin* plugin = m_host.Plugin();
        m_journal.OnNext(call, [plugin] { plugin->Stop(); });
        plugin->Start();
        m_host.SetQueryResult(E_FAIL);
        plugin->Start();
        SignIn("1");
        EXPECT_THAT(Calls({"filters", "StartOmbrick"}), IsEmpty()) << call;

        m_host.SetQueryResult(S_OK);
        m_journal.OnNext("subscribe", [this] { SignIn("2"); });
        plugin->Start();
        EXPECT_THAT(Calls({"filters", "SetTunnelToken"}), ElementsAre("filters added", "SetTunnelToken sid=secret-2"));
        m_host.Shutdown();
    }
}

TEST_F(Races, NoPolicyIsAppliedAfterStop) {
    BootAndSignIn();
    const CHold ending(m_journal, "tunnel ended");
    m_host.Plugin()->Stop();
    SendPolicy("10.2.0.0/16");
    EXPECT_THAT(Calls({"SetTunnelDnsDomains", "driver update"}), IsEmpty());
}

TEST_F(Races, NothingIsLostOrDoubledWhileTheWorkerStarts) {
    Boot();
    CHold starting(m_journal, "worker begins");
    SendPolicy("10.1.0.0/16");
    SignIn("1");
    SignIn("2");
    SendPolicy("10.2.0.0/16");
    starting.Release();
    WaitForTunnel();
    EXPECT_THAT(TunnelCalls(),
                ElementsAre("StartOmbrick", "SetTunnelToken sid=secret-1", "SetTunnelToken sid=secret-2"));
    EXPECT_THAT(ReadDriverNetworks(), Steers("10.2.0.0/16"));
}

TEST_F(Races, AWorkerThatStartsAfterTheSignOutLeavesThePolicyAlone) {
    Boot();
    CHold starting(m_journal, "worker begins");
    SendPolicy("10.1.0.0/16");
    SignIn();
    SignOut();
    starting.Release();
    m_host.WaitForWorker();
    EXPECT_THAT(Calls({"driver"}), ElementsAre("driver clean"));

    SignIn();
    WaitForTunnel();
    EXPECT_THAT(ReadDriverNetworks(), Steers("10.1.0.0/16"));
}

TEST_F(Races, MessagesThatWaitForTheWorkerKeepTheirOrder) {
    Boot();
    WatchWaits();
    CHold applying(m_journal, "SetTunnelDnsDomains");
    SendPolicy("10.1.0.0/16");
    SignIn();
    applying.WaitUntilReached();
    m_journal.Take();
    // Each sign-in is a token for the running tunnel, which shows the order.
    Lines expected;
    for (const std::string number : {"2", "3", "4", "5", "6"}) {
        DeliverBehind([this, number] { SendPolicy("10." + number + ".0.0/16"); });
        DeliverBehind([this, number] { SignIn(number); });
        expected.push_back("SetTunnelToken sid=secret-" + number);
    }
    applying.Release();
    for (std::future<void>& delivery : m_vecDeliveries) {
        delivery.get();
    }
    WaitForTunnel();
    EXPECT_EQ(TunnelCalls(), expected);
    EXPECT_THAT(ReadDriverNetworks(), Steers("10.6.0.0/16"));
}

}  // namespace
