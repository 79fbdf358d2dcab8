#pragma once

#include <cstdint>

#include "ombrick/RouterMessages.h"

// One delivery from the host, valid until the callback returns. Any of the pointers may be null.
struct RouterMessage {
    std::int32_t m_nType;
    const wchar_t* m_pszSender;
    const wchar_t* m_pszReceiver;
    std::uint32_t m_nId;
    const char* m_pszPayload;
    std::uint32_t m_nPayloadLength;
    char* m_pReply;
    std::uint32_t* m_pnReplySize;
};

struct ReceivedMessage {
    RouterMessageId m_eId;
    const wchar_t* m_pszName;
};

// In the order of subscription.
inline constexpr ReceivedMessage kReceivedMessages[] = {
    {ROUTER_MSG_AUTH_INFO, L"ROUTER_MSG_AUTH_INFO"},
    {ROUTER_MSG_CONFIG_UPDATE, L"ROUTER_MSG_CONFIG_UPDATE"},
    {ROUTER_MSG_OMBRICK_DEVATTR, L"ROUTER_MSG_OMBRICK_DEVATTR"},
    {ROUTER_MSG_OMBRICK_QUERY, L"ROUTER_MSG_OMBRICK_QUERY"},
    {ROUTER_MSG_OMBRICK_CONNECT, L"ROUTER_MSG_OMBRICK_CONNECT"},
    {ROUTER_MSG_OMBRICK_DISCONNECT, L"ROUTER_MSG_OMBRICK_DISCONNECT"},
    {ROUTER_MSG_APP_CLOSE, L"ROUTER_MSG_APP_CLOSE"},
    {ROUTER_MSG_APP_START, L"ROUTER_MSG_APP_START"},
    {ROUTER_MSG_OMBRICK_SET_POP, L"ROUTER_MSG_OMBRICK_SET_POP"},
};

// The module's RouterMessageCallback. It works on whichever plug-in object exists at the time.
int __stdcall OnRouterMessage(std::int32_t type, const wchar_t* sender, const wchar_t* receiver, std::uint32_t,
                              std::uint32_t messageId, const char* payload, std::uint32_t payloadLength, std::uint32_t,
                              char* reply, std::uint32_t* replySize);
