#include "e2e/PluginFixture.h"

#include <algorithm>

std::string SignInPayload(const std::string& token) {
    return R"({"is_authed":true,"authCookieName":"sid","authCookieValue":"secret-)" + token +
           R"(","pa":[{"ombrickServer":"p1","zone":"z1"}],"ia":[{"ombrickServer":"i1","zone":"z1"}]})";
}

std::string PolicyPayload(const std::string& network) {
    return R"({"is_ia_enabled":false,"ia_redirect_nets":[],"ia_ignore_nets":[],"is_pa_enabled":true,)"
           R"("pa_redirect_nets":[")" +
           network +
           R"("],"udp_mode":"dns","ia_bypass_domains":[],"pa_domains":[],"dns_bypass_domains":[],)"
           R"("secureDnsNets":["192.0.2.53"]})";
}

void PluginFixture::TearDown() {
    m_host.Shutdown();
    EXPECT_EQ(m_host.Tunnel().m_nTextsOut, 0);
    EXPECT_EQ(m_host.Tunnel().m_nMisuses, 0);
    if (const fs::path log = m_host.Installation().LogFile(); fs::exists(log)) {
        EXPECT_THAT(ReadLog(log), Not(Contains(HasSubstr("secret-"))));
    }
}

void PluginFixture::Boot(bool startApplication) {
    ASSERT_EQ(m_host.Acquire()->Init(&m_host), S_OK);
    ASSERT_EQ(m_host.Plugin()->Start(), S_OK);
    if (startApplication) {
        m_host.Deliver(ROUTER_MSG_APP_START);
    }
    Forget();
}

void PluginFixture::BootAndSignIn() {
    Boot();
    SignIn();
    WaitForTunnel();
    Forget();
}

Lines PluginFixture::Calls(const Lines& only) {
    Lines calls;
    for (const std::string& entry : m_journal.Take()) {
        if (only.empty() ? entry != "flush"
                         : std::ranges::any_of(only, [&](const auto& start) { return entry.starts_with(start); })) {
            calls.push_back(entry.substr(0, entry.find(" {\n")));
        }
    }
    return calls;
}

std::string PluginFixture::ArgumentsOf(const std::string& function) {
    std::string arguments;
    for (const std::string& entry : m_journal.Take()) {
        if (entry.starts_with(function + ' ')) {
            arguments = entry.substr(function.size() + 1);
        }
    }
    return arguments;
}

Lines PluginFixture::FullLog() {
    return ReadLogFrom(m_host.Installation().LogFile(), m_nLogOffset);
}

Lines PluginFixture::Log() {
    Lines lines = FullLog();
    std::erase_if(lines, [](const std::string& line) {
        return line.starts_with("INFO - DnsFlushResolverCache") || line.find(" : MsgType:[") != std::string::npos;
    });
    return lines;
}

void PluginFixture::Forget() {
    m_journal.Take();
    FullLog();
}

void PluginFixture::HideExports(Lines names) {
    REPLACE_IMPORT(m_host.Imports(), GetProcAddress, [names](auto real, HMODULE module, const char* name) {
        return std::ranges::count(names, name) != 0 ? nullptr : real(module, name);
    });
}
