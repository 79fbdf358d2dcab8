#include "plugin/Plugin.h"
#include "pub/Utils/LogUtils.h"
#include "pub/Utils/NetworkAdapters.h"
#include "steering/BrowserPolicy.h"
#include "steering/DnsDomains.h"
#include "steering/DriverConfig.h"

void CPlugin::OnPolicyMessage(const char* payload) {
    if (!m_bInited) {
        g_logUtils.LogError(L"OnOmbrickConfigUpdate: isInited: FALSE");
        return;
    }
    if (m_bVELKClosed) {
        g_logUtils.LogError(L"OnOmbrickConfigUpdate: m_bVELKClosed: TRUE");
        return;
    }
    if (!m_bOmbrickStarted || IsClosing()) {
        g_logUtils.LogError(L"OnOmbrickConfigUpdate: m_bOmbrickStarted: FALSE, save config.");
        m_strKeptConfig = payload;
        return;
    }
    g_logUtils.LogInfo(L"OnOmbrickConfigUpdate: update config.");
    OnOmbrickConfigUpdate(payload);
}

// The three steps are independent: a policy that one of them cannot use still reaches the others.
void CPlugin::OnOmbrickConfigUpdate(const char* payload) {
    const JsonTree policy(cJSON_Parse(payload));
    if (!policy) {
        g_logUtils.LogError(L"OnOmbrickConfigUpdate: config json parse error");
        return;
    }
    const std::vector<std::string> secureDnsNets = GetSecureDnsNetList(policy.get(), GetAllDnsServers());

    if (const JsonText domains = BuildDnsDomainsConfig(policy.get(), secureDnsNets)) {
        m_tunnelApi.SetTunnelDnsDomains(domains.get());
    }

    const DriverConfig config = BuildDriverConfig(
        policy.get(), secureDnsNets, {m_ports.m_nUdpLocalPort, m_ports.m_nTcpLocalPort, GetCurrentProcessId()});
    switch (config.m_eOutcome) {
        case DriverConfig::Outcome::Built:
            if (m_driver.velkUpdateConfig(config.m_vecBlock)) {
                m_tunnelApi.SetIAEnableFlag(config.m_bIaEnabled);
                m_tunnelApi.SetPaEnabled(config.m_bPaEnabled);
            }
            break;
        case DriverConfig::Outcome::NoEnabledNetwork:
            m_driver.velkCleanConfig();  // Twice in all, deliberately.
            [[fallthrough]];
        case DriverConfig::Outcome::Unusable:
            m_driver.velkCleanConfig();
            break;
    }

    ApplyChromeDohPolicy(policy.get());
}
