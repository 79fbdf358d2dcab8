#include "plugin/Plugin.h"

#include <cstring>

#include "plugin/Guard.h"
#include "pub/Utils/LogUtils.h"
#include "pub/Utils/Paths.h"
#include "steering/DriverInstall.h"

namespace {

constexpr wchar_t kCoreManager[] = L"CoreManager";

}  // namespace

template <class Body>
HRESULT CPlugin::RunSlot(const wchar_t* name, Body body) {
    return GuardResult(name, [&] {
        // The host may give its last reference back while it is being called.
        const auto self = shared_from_this();
        const CLockGuard lock(m_lock);
        return body();
    });
}

// The host may call back in, on this thread or on another that it waits for.
template <class Call>
HRESULT CPlugin::CallHost(Call call) {
    const CUnlockGuard unlocked(m_lock);
    IVelkHost* host = m_pHost;
    return host != nullptr ? call(*host) : E_FAIL;
}

HRESULT CPlugin::GetValueOne(std::uint32_t** location) {
    if (location == nullptr || *location == nullptr) {
        return E_POINTER;
    }
    **location = 1;
    return S_OK;
}

HRESULT CPlugin::Init(IVelkHost* host) {
    return host != nullptr ? RunSlot(L"Init", [&] { return Initialize(host); }) : E_POINTER;
}

HRESULT CPlugin::Start() {
    return RunSlot(L"Start", [this] { return JoinRouter(); });
}

HRESULT CPlugin::Stop() {
    return RunSlot(L"Stop", [this] {
        TakeDown();
        return S_OK;
    });
}

HRESULT CPlugin::ReleaseSettings() {
    return RunSlot(L"ReleaseSettings", [this] {
        m_settings.Release();
        return S_OK;
    });
}

HRESULT CPlugin::ReportStatus() {
    return RunSlot(L"ReportStatus", [this] {
        SendOmbrickStatus();
        return S_OK;
    });
}

HRESULT CPlugin::Initialize(IVelkHost* host) {
    m_pHost = host;
    g_logUtils.Init();
    g_logUtils.LogInfo(L"Ombrick Init....");
    if (m_bInited) {
        return S_OK;
    }

    const std::wstring pluginDir = GetInstallDir() + L"\\plugins\\ombrick\\";
    g_logUtils.LogInfo(L"Ombrick Plugin Path:%s", pluginDir);
    m_settings.Load(pluginDir + L"Ombrick.json");
    EnsureDriverService();  // A failure shows when the device is opened.
    if (!m_tunnelApi.Load(pluginDir + L"libombrick.dll")) {
        g_logUtils.LogInfo(L"Load ombrick lib failed.");
        return E_FAIL;
    }
    if (!m_driver.velkOpenHandle()) {
        return E_FAIL;
    }
    m_driver.velkCleanConfig();

    g_logUtils.LogInfo(L"ombrick inited success");
    m_bInited = true;
    return S_OK;
}

HRESULT CPlugin::JoinRouter() {
    if (!m_bInited) {
        g_logUtils.LogInfo(L"Ombrick Start fail");
        return E_FAIL;
    }
    const bool followsStop = m_bStopped;  // If not, a Stop that comes during the query stays in force.
    std::uint32_t unused = 0;
    if (FAILED(CallHost([&](IVelkHost& host) { return host.QueryModule(kCoreManager, &unused); }))) {
        g_logUtils.LogError(L"Ombrick Start: CoreManager is not running.");
        return E_FAIL;
    }

    // Cleared before the first subscription: from then on the host may deliver a message, or call Stop again.
    if (followsStop) {
        m_bStopped = false;
    }
    for (const ReceivedMessage& message : kReceivedMessages) {
        CallHost(
            [&](IVelkHost& host) { return host.SubscribeRouterMessage(kModuleName, message.m_eId, OnRouterMessage); });
    }
    g_logUtils.LogInfo(L"register auth update and config update msg.");
    SendToHost(kCoreManager, ROUTER_MSG_MODULE_STARTED, "{}", 0);
    SendToHost(kCoreManager, ROUTER_MSG_MODULE_READY, "{}", 0);
    return S_OK;
}

void CPlugin::TakeDown() {
    m_bStopped = true;
    // Even if the settings cannot be saved, the steering has to come down.
    Guard(L"Stop", [this] { m_settings.Save(); });
    m_keptSignIn.reset();  // Or the worker might act on it while the host is being called.
    if (m_bInited) {
        CallHost([](IVelkHost& host) { return host.UnregisterModule(kModuleName); });
    }
    BeginClosing();
    m_filterEngine.Close();
    m_driver.Close();
    m_tunnelApi.CloseOmbrick();
}

void CPlugin::SendToHost(const wchar_t* receiver, RouterMessageId id, const char* payload, std::uint32_t flag) {
    CallHost([&](IVelkHost& host) {
        return host.SendRouterMessage(kModuleName, receiver, id, payload, std::strlen(payload) + 1, flag);
    });
}

void CPlugin::AnnounceReady() {
    SendToHost(kCoreManager, ROUTER_MSG_MODULE_READY, R"({"mod":"ombrick"})", 0);
}

void CPlugin::SendOmbrickStatus() {
    if (!m_bOmbrickStarted || m_bVELKClosed) {
        return;
    }
    if (const TunnelApi::Text status = m_tunnelApi.StatusOmbrick()) {
        SendToHost(L"", ROUTER_MSG_OMBRICK_STATUS, status.get(), 1);
        g_logUtils.LogInfo(L"%s", PayloadToText(ROUTER_MSG_OMBRICK_STATUS, status.get()));
    }
}
