#pragma once

#include <cstdint>

enum RouterMessageId : std::uint32_t {
    // Received.
    ROUTER_MSG_AUTH_INFO = 17,
    ROUTER_MSG_CONFIG_UPDATE = 19,
    ROUTER_MSG_APP_CLOSE = 22,
    ROUTER_MSG_APP_START = 23,
    ROUTER_MSG_OMBRICK_QUERY = 49,
    ROUTER_MSG_OMBRICK_CONNECT = 50,
    ROUTER_MSG_OMBRICK_DISCONNECT = 51,
    ROUTER_MSG_OMBRICK_DEVATTR = 52,
    ROUTER_MSG_OMBRICK_SET_POP = 53,

    // Sent. The first two go to "CoreManager" and are named after the occasions on which they do.
    ROUTER_MSG_MODULE_READY = 20,
    ROUTER_MSG_MODULE_STARTED = 21,
    ROUTER_MSG_OMBRICK_STATUS = 48,
};
