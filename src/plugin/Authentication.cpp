#include <utility>

#include "plugin/CookieMask.h"
#include "plugin/Guard.h"
#include "plugin/Plugin.h"
#include "pub/Utils/LogUtils.h"

namespace {

bool HasServerLists(const cJSON* message) {
    return cJSON_IsArray(cJSON_GetObjectItem(message, "pa")) && cJSON_IsArray(cJSON_GetObjectItem(message, "ia"));
}

}  // namespace

void CPlugin::OnMessageAuthInfo(const char* payload) {
    JsonTree message(cJSON_Parse(payload));
    if (!message) {
        g_logUtils.LogFatal(L"OnMessageAuthInfo: Parse auth info json failed.");
        return;
    }
    const cJSON* isAuthed = cJSON_GetObjectItem(message.get(), "is_authed");
    if (cJSON_IsTrue(isAuthed)) {
        OnSignIn(std::move(message));
    } else if (cJSON_IsFalse(isAuthed)) {
        OnSignOut();
    } else {
        g_logUtils.LogFatal(L"OnMessageAuthInfo: cJSON_GetObjectItem(is_authed) failed.");
    }
}

void CPlugin::OnSignIn(JsonTree message) {
    // Set before the announcement: the host may answer with another sign-in from inside the send.
    if (!std::exchange(m_bAuthed, true)) {
        const unsigned sessionChanges = m_nSessionChanges;
        AnnounceReady();
        if (sessionChanges != m_nSessionChanges || m_pHost == nullptr) {
            return;
        }
    }
    g_logUtils.LogInfo(L"isAuthed is true");
    if (!m_filterEngine.IsOpen()) {
        if (m_filterEngine.StartVelkFiltrer() != ERROR_SUCCESS) {
            // The last error, deliberately; the engine has logged its own status.
            g_logUtils.LogInfo(L"Filter start failed(%d).", GetLastError());
            return;
        }
        g_logUtils.LogInfo(L"Filter start OK.");
    }

    std::optional<SignIn> signIn = ReadSignIn(std::move(message));
    if (!signIn) {
        return;
    }
    if (IsClosing()) {
        KeepSignIn(std::move(*signIn));
    } else if (m_eTunnel == TunnelState::Running) {
        g_logUtils.LogInfo(L"Ombrick is started, update Token: %s", signIn->m_strCookieName);
        m_tunnelApi.SetTunnelToken(signIn->m_strToken.c_str());
    } else {
        StartTunnel(*signIn);
    }
    // A sign-in that came to nothing leaves the way free for an older one that is still announcing itself.
    if (m_eTunnel == TunnelState::Running || m_keptSignIn) {
        ++m_nSessionChanges;
    }
}

std::optional<CPlugin::SignIn> CPlugin::ReadSignIn(JsonTree message) {
    const char* value = cJSON_GetStringValue(cJSON_GetObjectItem(message.get(), kCookieValueMember));
    const char* name = cJSON_GetStringValue(cJSON_GetObjectItem(message.get(), "authCookieName"));
    if (value == nullptr || name == nullptr) {
        return std::nullopt;
    }
    return SignIn{std::move(message), Utf8ToWideString(name), std::string(name) + '=' + value};
}

void CPlugin::KeepSignIn(SignIn signIn) {
    g_logUtils.LogInfo(L"Ombrick is closing, keep the sign-in.");
    // The host takes the new tunnel to be up already, so it may send a fresh token without the servers.
    if (m_keptSignIn && !HasServerLists(signIn.m_pMessage.get())) {
        signIn.m_pMessage = std::move(m_keptSignIn->m_pMessage);
    }
    m_keptSignIn = std::move(signIn);
}

void CPlugin::OnSignOut() {
    g_logUtils.LogInfo(L"auth is false");
    BeginClosing();
    if (m_filterEngine.IsOpen()) {
        g_logUtils.LogInfo(L"OnMessageAuthInfo: is_authed(false), Stop Filter.");
        m_filterEngine.Close();
    }
    // Cleared before the report: the host may answer with a sign-in or a sign-out from inside the send.
    if (!std::exchange(m_bAuthed, false)) {
        return;
    }
    m_tunnelApi.SetPaEnabled(false);
    m_tunnelApi.SetIAEnableFlag(false);

    // Holds a new tunnel off even if the old one ends by itself during the report; the last steps would hit it.
    ++m_nSignOutsUnderWay;
    Guard(L"SendOmbrickStatus", [this] { SendOmbrickStatus(); });
    --m_nSignOutsUnderWay;

    g_logUtils.LogInfo(L"OnMessageAuthInfo: is_authed(false), clean driver config and close ombrick.");
    m_driver.velkCleanConfig();
    m_tunnelApi.CloseOmbrick();
    ResumeKeptSignIn();
}
