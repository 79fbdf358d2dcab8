#include "plugin/TunnelApi.h"

#include "pub/Utils/Handles.h"
#include "pub/Utils/Paths.h"

namespace {

template <class Result, class... Parameters, class... Args>
Result Call(Result(__cdecl* entryPoint)(Parameters...), Args... args) {
    return entryPoint != nullptr ? entryPoint(args...) : Result();
}

}  // namespace

void TunnelApi::TextDeleter::operator()(char* text) const {
    Call(m_pfnFree, text);
}

bool TunnelApi::Load(const std::wstring& path) {
    const HMODULE library = LoadModuleByPath(path);
    if (library == nullptr) {
        return false;
    }
    const auto resolve = [library]<class Function>(Function& entryPoint, const char* name) {
        entryPoint = FindExport<Function>(library, name);
    };
    resolve(m_pfnCloseOmbrick, "CloseOmbrick");
    resolve(m_pfnFreeOmbrickErrMem, "FreeOmbrickErrMem");
    resolve(m_pfnGetTunnelVersion, "GetTunnelVersion");
    resolve(m_pfnSetDnsServers, "SetDnsServers");
    resolve(m_pfnSetIAEnableFlag, "SetIAEnableFlag");
    resolve(m_pfnSetTunnelDeviceAttribute, "SetTunnelDeviceAttribute");
    resolve(m_pfnSetTunnelDnsDomains, "SetTunnelDnsDomains");
    resolve(m_pfnSetTunnelToken, "SetTunnelToken");
    resolve(m_pfnStartOmbrick, "StartOmbrick");
    resolve(m_pfnStatusOmbrick, "StatusOmbrick");
    resolve(m_pfnWaitOmbrick, "WaitOmbrick");
    resolve(m_pfnSetTunnelServer, "SetTunnelServer");
    resolve(m_pfnSetTunnelServerAuto, "SetTunnelServerAuto");
    resolve(m_pfnSetPaEnabled, "SetPaEnabled");
    return true;
}

std::string TunnelApi::StartOmbrick(const char* config) const {
    // A tunnel that cannot be waited for would look ended at once, and go on running unwatched.
    if (m_pfnStartOmbrick == nullptr || m_pfnWaitOmbrick == nullptr) {
        return "StartOmbrick or WaitOmbrick is not available";
    }
    std::int32_t zero = 0;
    const Text error = Own(m_pfnStartOmbrick(config, &zero));
    return error ? error.get() : "";
}

void TunnelApi::WaitOmbrick() const {
    Own(Call(m_pfnWaitOmbrick));
}

void TunnelApi::CloseOmbrick() const {
    Call(m_pfnCloseOmbrick);
}

TunnelApi::Text TunnelApi::StatusOmbrick() const {
    return Own(Call(m_pfnStatusOmbrick));
}

void TunnelApi::SetTunnelDnsDomains(const char* config) const {
    std::int32_t zero = 0;
    Own(Call(m_pfnSetTunnelDnsDomains, config, &zero));
}

void TunnelApi::SetIAEnableFlag(bool enabled) const {
    Call(m_pfnSetIAEnableFlag, enabled);
}

void TunnelApi::SetPaEnabled(bool enabled) const {
    Call(m_pfnSetPaEnabled, enabled);
}

void TunnelApi::SetTunnelToken(const char* token) const {
    Call(m_pfnSetTunnelToken, token);
}

// Whatever this one returns is not released, deliberately.
void TunnelApi::SetTunnelDeviceAttribute(const char* attributes) const {
    std::int32_t zero = 0;
    Call(m_pfnSetTunnelDeviceAttribute, attributes, &zero);
}

void TunnelApi::SetTunnelServer(const char* kind, const char* server, const char* zone) const {
    Call(m_pfnSetTunnelServer, kind, server, zone);
}

void TunnelApi::SetTunnelServerAuto(const char* kind) const {
    Call(m_pfnSetTunnelServerAuto, kind);
}
