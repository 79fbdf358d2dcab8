#pragma once

#include <atomic>

// The knobs and gauges of the tunnel library's stand-in, from its extra export "SandboxTunnelControl".
struct TunnelControl {
    // Hears each call, as its name and arguments, before it takes effect, and "tunnel ended" before WaitOmbrick
    // returns. Blocking in here holds the call.
    void (*m_pfnObserver)(void* context, const char* call) = nullptr;
    void* m_pContext = nullptr;

    // What the functions return; each hands out a copy that has to come back.
    const char* m_pszStartResult = nullptr;  // Any but an empty text makes the start fail.
    const char* m_pszWaitResult = "closed";
    const char* m_pszStatus = R"({"state":"connected"})";
    const char* m_pszDnsDomainsResult = "noted";

    std::atomic<bool> m_bRunning = false;
    std::atomic<int> m_nTextsOut = 0;
    std::atomic<int> m_nMisuses = 0;  // A bad release, a start while running, or a slot that is not zero.
};
