// A stand-in for the tunnel library: it reports what it is told and carries no traffic.

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>

#include "TunnelControl.h"
#include "pub/Utils/Handles.h"
#include "pub/Utils/Locks.h"

namespace {

TunnelControl g_control;
CCriticalSection g_lock;
std::set<char*> g_textsOut;
const KernelHandle g_down(CreateEventW(nullptr, TRUE, TRUE, nullptr));

void Report(std::string call, std::initializer_list<const char*> arguments = {}) {
    for (const char* argument : arguments) {
        call.append(" ").append(argument);
    }
    if (g_control.m_pfnObserver != nullptr) {
        g_control.m_pfnObserver(g_control.m_pContext, call.c_str());
    }
}

void Expect(bool properUse) {
    g_control.m_nMisuses += properUse ? 0 : 1;
}

char* HandOut(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const CLockGuard lock(g_lock);
    ++g_control.m_nTextsOut;
    return *g_textsOut.insert(_strdup(text)).first;
}

}  // namespace

#define EXPORT extern "C" __declspec(dllexport)

EXPORT TunnelControl* SandboxTunnelControl() {
    return &g_control;
}

EXPORT char* StartOmbrick(const char* config, const int* zero) {
    Report("StartOmbrick", {config});
    Expect(*zero == 0);
    if (g_control.m_pszStartResult == nullptr || *g_control.m_pszStartResult == '\0') {
        Expect(!g_control.m_bRunning.exchange(true));
        ResetEvent(g_down.get());
    }
    return HandOut(g_control.m_pszStartResult);
}

EXPORT char* WaitOmbrick() {
    Report("WaitOmbrick");
    WaitForSingleObject(g_down.get(), INFINITE);
    Report("tunnel ended");
    return HandOut(g_control.m_pszWaitResult);
}

EXPORT void CloseOmbrick() {
    Report("CloseOmbrick");
    g_control.m_bRunning = false;
    SetEvent(g_down.get());
}

EXPORT char* StatusOmbrick() {
    Report("StatusOmbrick");
    return HandOut(g_control.m_pszStatus);
}

EXPORT void FreeOmbrickErrMem(char* text) {
    const CLockGuard lock(g_lock);
    const bool known = g_textsOut.erase(text) == 1;
    Expect(known);
    if (known) {
        --g_control.m_nTextsOut;
        std::free(text);
    }
}

EXPORT char* SetTunnelDnsDomains(const char* config, const int* zero) {
    Report("SetTunnelDnsDomains", {config});
    Expect(*zero == 0);
    return HandOut(g_control.m_pszDnsDomainsResult);
}

// Its result is not the caller's to release.
EXPORT const char* SetTunnelDeviceAttribute(const char* attributes, const int* zero) {
    Report("SetTunnelDeviceAttribute", {attributes});
    Expect(*zero == 0);
    return "noted";
}

EXPORT void SetIAEnableFlag(int enabled) {
    Report("SetIAEnableFlag " + std::to_string(enabled));
}

EXPORT void SetPaEnabled(int enabled) {
    Report("SetPaEnabled " + std::to_string(enabled));
}

EXPORT void SetTunnelToken(const char* token) {
    Report("SetTunnelToken", {token});
}

EXPORT void SetTunnelServer(const char* kind, const char* server, const char* zone) {
    Report("SetTunnelServer", {kind, server, zone});
}

EXPORT void SetTunnelServerAuto(const char* kind) {
    Report("SetTunnelServerAuto", {kind});
}

EXPORT void SetDnsServers() {
    Report("SetDnsServers");
}

EXPORT void GetTunnelVersion() {
    Report("GetTunnelVersion");
}
