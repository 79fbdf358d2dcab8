#pragma once

#include <gmock/gmock.h>

#include "sandbox/Host.h"
#include "support/JsonHelpers.h"
#include "support/Log.h"

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

inline constexpr char kSendReady[] = R"(send 20 {"mod":"ombrick"} [Ombrick>CoreManager, length 18, flag 0])";
inline constexpr char kSendStatus[] = R"(send 48 {"state":"connected"} [Ombrick>, length 22, flag 1])";

// The cookie's value is "secret-" and `token`.
std::string SignInPayload(const std::string& token = "1");

// Redirects `network` through PA, and nothing else but one resolver.
std::string PolicyPayload(const std::string& network = "10.1.0.0/16");

// Matches what the driver holds under that policy.
inline auto Steers(const std::string& network) {
    return ElementsAre("PA redirect " + network, "IA redirect 192.0.2.53/32");
}

// Works on the built DLL. Every test also checks that the tunnel library got its texts back and was not
// misused, and that no cookie reached the log.
class PluginFixture : public testing::Test {
protected:
    void TearDown() override;

    // Init, Start and, unless told otherwise, the application's start; their calls and lines are dropped.
    void Boot(bool startApplication = true);

    // Boot, then a sign-in whose worker has come to wait.
    void BootAndSignIn();

    void SignIn(const std::string& token = "1") { m_host.Deliver(ROUTER_MSG_AUTH_INFO, SignInPayload(token)); }
    void SignOut() { m_host.Deliver(ROUTER_MSG_AUTH_INFO, R"({"is_authed":false})"); }
    void SendPolicy(const std::string& network) { m_host.Deliver(ROUTER_MSG_CONFIG_UPDATE, PolicyPayload(network)); }
    void WaitForTunnel() { m_journal.WaitFor("WaitOmbrick"); }

    // Takes the journal's entries, without the long JSON texts. With `only`, just those that begin like one
    // of them; otherwise all but the flushes.
    Lines Calls(const Lines& only = {});

    // Takes the journal's entries and gives the arguments of the last call of `function`.
    std::string ArgumentsOf(const std::string& function);

    // The log's entries since the last call; all of them, or without the flushes and the messages' own.
    Lines FullLog();
    Lines Log();

    // Drops the calls and log entries so far.
    void Forget();

    // Makes the tunnel library seem to lack these exports, from the next Init on.
    void HideExports(Lines names);

    CHost m_host;
    CJournal& m_journal = m_host.Journal();

private:
    size_t m_nLogOffset = 0;
};
