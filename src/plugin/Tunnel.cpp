#include <tuple>
#include <utility>

#include "plugin/CookieMask.h"
#include "plugin/Guard.h"
#include "plugin/Plugin.h"
#include "plugin/PopSelection.h"
#include "pub/Utils/Handles.h"
#include "pub/Utils/LogUtils.h"
#include "pub/Utils/Paths.h"

namespace {

// What the worker keeps alive: the object that it works on and the code that it runs.
struct WorkerReferences {
    std::shared_ptr<CPlugin> m_pPlugin;
    ModuleHandle m_hModule;
};

ModuleHandle ReferenceThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<const wchar_t*>(&ReferenceThisModule),
                       &module);
    return ModuleHandle(module);
}

}  // namespace

// From here on no policy reaches the driver, and no earlier sign-in starts a tunnel.
void CPlugin::BeginClosing() {
    ++m_nClosingCount;
    m_newSignIn.reset();
    m_keptSignIn.reset();
    if (m_eTunnel == TunnelState::Running) {
        m_eTunnel = TunnelState::Closing;
    }
}

bool CPlugin::IsClosing() const {
    return m_eTunnel == TunnelState::Closing || m_nSignOutsUnderWay > 0;
}

// The old worker and each sign-out end with this; the last of them finds the way clear.
void CPlugin::ResumeKeptSignIn() {
    if (IsClosing()) {
        return;
    }
    const std::optional<SignIn> signIn = std::exchange(m_keptSignIn, std::nullopt);
    if (signIn && m_pHost != nullptr) {
        StartTunnel(*signIn);
    }
}

void CPlugin::StartTunnel(const SignIn& signIn) {
    g_logUtils.LogInfo(L"Ombrick is not started, try start.");
    // The PoP is marked in a copy, since the sign-in may be tried again.
    const JsonTree message(cJSON_Duplicate(signIn.m_pMessage.get(), true));
    const JsonText config = message ? PrepareTunnelConfig(message.get()) : nullptr;
    if (!config) {
        return;
    }
    // The server entries come from the sign-in message, and could carry the cookie too.
    g_logUtils.LogInfo(L"Set LibOmbrick Config:%s", Utf8ToWideString(MaskCookie(config.get()).c_str()));
    if (const std::string error = m_tunnelApi.StartOmbrick(config.get()); !error.empty()) {
        g_logUtils.LogInfo(L"Start Ombrick failed:%s", Utf8ToWideString(error.c_str()));
        return;
    }

    g_logUtils.LogInfo(L"Set Token: %s", signIn.m_strCookieName);
    m_tunnelApi.SetTunnelToken(signIn.m_strToken.c_str());
    Guard(L"CreateWorker", [this] { CreateWorker(); });
    if (m_eTunnel == TunnelState::Down) {
        m_tunnelApi.CloseOmbrick();  // Nobody watches it, and the next sign-in would start a second one.
    }
}

JsonText CPlugin::PrepareTunnelConfig(cJSON* message) {
    cJSON* paServers = cJSON_GetObjectItem(message, "pa");
    if (!cJSON_IsArray(paServers)) {
        g_logUtils.LogInfo(L"Get paServerList failed.");
        return nullptr;
    }
    SelectManualPoP("pa", paServers, m_settings);

    cJSON* iaServers = cJSON_GetObjectItem(message, "ia");
    if (!cJSON_IsArray(iaServers)) {
        g_logUtils.LogInfo(L"Get iaServerList failed.");
        return nullptr;
    }
    SelectManualPoP("ia", iaServers, m_settings);

    const std::optional<TunnelPorts> ports = FindTunnelPorts();
    if (!ports) {
        return nullptr;
    }
    m_ports = *ports;
    return BuildOmbrickConfig(paServers, iaServers, m_ports, GetInstallDir());
}

void CPlugin::CreateWorker() {
    auto references = std::make_unique<WorkerReferences>(WorkerReferences{shared_from_this(), ReferenceThisModule()});
    const KernelHandle thread(
        references->m_hModule ? CreateThread(nullptr, 0, OmbrickWorkerThread, references.get(), 0, nullptr) : nullptr);
    if (!thread) {
        g_logUtils.LogFatal(L"Start Ombrick CreateThread failed: %d", GetLastError());
        return;
    }
    std::ignore = references.release();
    m_eTunnel = TunnelState::Running;
    g_logUtils.LogInfo(L"Start Ombrick CreateThread OK");
}

DWORD WINAPI CPlugin::OmbrickWorkerThread(void* parameter) {
    HMODULE module = nullptr;
    {
        const std::unique_ptr<WorkerReferences> references(static_cast<WorkerReferences*>(parameter));
        module = references->m_hModule.release();
        references->m_pPlugin->WatchTunnel();
    }
    // This may unload the DLL, and it runs no destructor: nothing of ours may be left by now.
    FreeLibraryAndExitThread(module, 0);
}

// Each step has a guard of its own: whatever fails, the tunnel is waited for and its end is recorded.
void CPlugin::WatchTunnel() {
    constexpr wchar_t kEntry[] = L"OmbrickWorkerThread";
    const CLockGuard lock(m_lock);
    m_bOmbrickStarted = true;
    // A tunnel that is closing already leaves the kept policy to the next one.
    if (m_eTunnel == TunnelState::Running) {
        Guard(kEntry, [this] { OnOmbrickConfigUpdate(std::exchange(m_strKeptConfig, {}).c_str()); });
    }

    g_logUtils.LogInfo(L"Ombrick start...........");
    Guard(kEntry, [this] {
        const TunnelApi library = m_tunnelApi;
        const CUnlockGuard unlocked(m_lock);
        library.WaitOmbrick();
    });
    g_logUtils.LogInfo(L"Ombrick closed...........");

    m_bOmbrickStarted = false;
    m_eTunnel = TunnelState::Down;
    Guard(kEntry, [this] { ResumeKeptSignIn(); });
}
