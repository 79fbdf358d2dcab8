#include <algorithm>
#include <cstring>

#include "plugin/CookieMask.h"
#include "plugin/Plugin.h"
#include "plugin/PopSelection.h"
#include "pub/Utils/LogUtils.h"

namespace {

// The three messages that are answered with the tunnel's status.
struct StatusRequest {
    RouterMessageId m_eId;
    std::optional<bool> m_bPaEnabled;
    const wchar_t* m_pszStatusFormat;
};

constexpr StatusRequest kStatusRequests[] = {
    {ROUTER_MSG_OMBRICK_CONNECT, true, L"%s: Ombrick status:%s"},
    {ROUTER_MSG_OMBRICK_DISCONNECT, false, L"%s: %s"},
    {ROUTER_MSG_OMBRICK_QUERY, std::nullopt, L"%s: %s"},
};

const wchar_t* MessageName(std::uint32_t id) {
    const auto* known = std::ranges::find(kReceivedMessages, id, &ReceivedMessage::m_eId);
    return known != std::end(kReceivedMessages) ? known->m_pszName : L"";
}

const wchar_t* Printable(const wchar_t* moduleName) {
    return moduleName != nullptr ? moduleName : L"(null)";
}

void LogMessage(const RouterMessage& message) {
    const std::uint32_t id = message.m_nId;
    const std::wstring payload = id == ROUTER_MSG_AUTH_INFO
                                     ? PayloadToText(id, MaskCookie(message.m_pszPayload).c_str())
                                     : PayloadToText(id, message.m_pszPayload);
    g_logUtils.LogInfo(L"%s : MsgType:[%d], From[%s], To[%s], MsgID[0x%x], Length[%d], Msg[%s]", MessageName(id),
                       message.m_nType, Printable(message.m_pszSender), Printable(message.m_pszReceiver), id,
                       message.m_nPayloadLength, payload);
}

// Whole or not at all.
void Reply(const RouterMessage& message, const char* text) {
    const size_t size = std::strlen(text) + 1;
    if (message.m_pReply != nullptr && message.m_pnReplySize != nullptr && size <= *message.m_pnReplySize) {
        std::memcpy(message.m_pReply, text, size);
        *message.m_pnReplySize = size;
    }
}

}  // namespace

void CPlugin::Dispatch(const RouterMessage& message) {
    const CLockGuard lock(m_lock);
    const char* payload = message.m_pszPayload;
    if (payload == nullptr || m_pHost == nullptr) {
        return;
    }
    LogMessage(message);

    switch (message.m_nId) {
        case ROUTER_MSG_AUTH_INFO:
            return OnMessageAuthInfo(payload);
        case ROUTER_MSG_CONFIG_UPDATE:
            return OnPolicyMessage(payload);
        case ROUTER_MSG_OMBRICK_DEVATTR:
            if (m_bOmbrickStarted) {
                m_tunnelApi.SetTunnelDeviceAttribute(payload);
            }
            return;
        case ROUTER_MSG_OMBRICK_CONNECT:
        case ROUTER_MSG_OMBRICK_DISCONNECT:
        case ROUTER_MSG_OMBRICK_QUERY:
            return OnStatusRequest(message);
        case ROUTER_MSG_APP_START:
            return OnAppStart();
        case ROUTER_MSG_APP_CLOSE:
            return OnAppClose();
        case ROUTER_MSG_OMBRICK_SET_POP:
            return SetOmbrickPoP(payload, m_settings, m_tunnelApi);
        default:
            return;
    }
}

void CPlugin::OnAppStart() {
    if (m_bStopped) {
        return;
    }
    // Cleared before the announcement: the host may answer with a policy from inside the send.
    m_bVELKClosed = false;
    AnnounceReady();
    const bool overtaken = m_bVELKClosed || m_bStopped || m_pHost == nullptr;
    if (overtaken || m_filterEngine.IsOpen()) {
        return;
    }

    if (m_filterEngine.StartVelkFiltrer() != ERROR_SUCCESS) {
        // The last error, deliberately; the engine has logged its own status.
        g_logUtils.LogInfo(L"APP start:Filter start failed(%d).", GetLastError());
    } else {
        g_logUtils.LogInfo(L"APP start:Filter start OK.");
    }
}

void CPlugin::OnAppClose() {
    m_bVELKClosed = true;
    g_logUtils.LogInfo(L"APP Close: isAuthed(%d), isInited(%d), FilterEngine(0x%08x).", m_bAuthed, m_bInited,
                       reinterpret_cast<std::uintptr_t>(m_filterEngine.Handle()));
    if (m_bAuthed && m_bInited) {
        m_driver.velkCleanConfig();
    }
    if (m_filterEngine.IsOpen()) {
        g_logUtils.LogInfo(L"APP close: stop filter.");
        m_filterEngine.Close();
    }
}

void CPlugin::OnStatusRequest(const RouterMessage& message) {
    const StatusRequest& request = *std::ranges::find(kStatusRequests, message.m_nId, &StatusRequest::m_eId);
    const wchar_t* name = MessageName(message.m_nId);
    if (!m_bOmbrickStarted) {
        g_logUtils.LogError(L"%s: isStarted:false.", name);
        return;
    }
    if (request.m_bPaEnabled.has_value()) {
        m_tunnelApi.SetPaEnabled(*request.m_bPaEnabled);
    }
    const TunnelApi::Text status = m_tunnelApi.StatusOmbrick();
    if (!status) {
        g_logUtils.LogError(L"%s: Get StatusOmbrick failed.", name);
        return;
    }
    g_logUtils.LogInfo(request.m_pszStatusFormat, name, PayloadToText(0, status.get()));
    Reply(message, status.get());
}
