#include <utility>

#include "plugin/Guard.h"
#include "plugin/Plugin.h"
#include "pub/Utils/LogUtils.h"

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
    if (m_bStopped) {
        return;
    }
    const bool isAnswer = m_newSignIn.has_value();

    // Both before the announcement: the host may answer with another sign-in from inside the send, and that one
    // then finishes the work of the two.
    Supersede(m_newSignIn, ReadSignIn(std::move(message)));
    if (!std::exchange(m_bAuthed, true)) {
        const unsigned closingCount = m_nClosingCount;
        AnnounceReady();
        if (closingCount != m_nClosingCount || m_bStopped || m_pHost == nullptr) {
            return;
        }
    }
    std::optional<SignIn> signIn = std::exchange(m_newSignIn, std::nullopt);
    if (!FinishSignIn(signIn) && isAnswer) {
        m_newSignIn = std::move(signIn);  // The one that is being announced has yet to try.
    }
}

// False when the filters or the tunnel would not start; `signIn` is then as it was.
bool CPlugin::FinishSignIn(std::optional<SignIn>& signIn) {
    g_logUtils.LogInfo(L"isAuthed is true");
    if (!m_filterEngine.IsOpen()) {
        if (m_filterEngine.StartVelkFiltrer() != ERROR_SUCCESS) {
            // The last error, deliberately; the engine has logged its own status.
            g_logUtils.LogInfo(L"Filter start failed(%d).", GetLastError());
            return false;
        }
        g_logUtils.LogInfo(L"Filter start OK.");
    }

    if (!signIn) {
        return true;
    }
    if (IsClosing()) {
        g_logUtils.LogInfo(L"Ombrick is closing, keep the sign-in.");
        Supersede(m_keptSignIn, std::move(signIn));
    } else if (m_eTunnel == TunnelState::Running) {
        g_logUtils.LogInfo(L"Ombrick is started, update Token: %s", signIn->m_strCookieName);
        m_tunnelApi.SetTunnelToken(signIn->m_strToken.c_str());
    } else {
        StartTunnel(*signIn);
        return m_eTunnel == TunnelState::Running;
    }
    return true;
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
