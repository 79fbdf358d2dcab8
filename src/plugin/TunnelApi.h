#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The tunnel library, libombrick.dll. A call whose entry point is missing, as all are before Load, is skipped.
// Texts that are passed in stay the caller's.
class TunnelApi {
    template <class Result, class... Args>
    using EntryPoint = Result(__cdecl*)(Args...);

public:
    struct TextDeleter {
        EntryPoint<void, char*> m_pfnFree;
        void operator()(char* text) const;
    };

    // A text from the library, which it wants back.
    using Text = std::unique_ptr<char, TextDeleter>;

    // The library is never unloaded. Names that it lacks are no failure.
    bool Load(const std::wstring& path);

    // Empty when the tunnel has started, otherwise the reason why not.
    std::string StartOmbrick(const char* config) const;

    // Blocks while the tunnel runs.
    void WaitOmbrick() const;
    void CloseOmbrick() const;

    // Null when there is no status.
    Text StatusOmbrick() const;

    void SetTunnelDnsDomains(const char* config) const;
    void SetIAEnableFlag(bool enabled) const;
    void SetPaEnabled(bool enabled) const;
    void SetTunnelToken(const char* token) const;
    void SetTunnelDeviceAttribute(const char* attributes) const;
    void SetTunnelServer(const char* kind, const char* server, const char* zone) const;
    void SetTunnelServerAuto(const char* kind) const;

private:
    Text Own(char* text) const { return {text, {m_pfnFreeOmbrickErrMem}}; }

    // The library expects each std::int32_t* to point at a zero. Results that are ignored are declared void.
    EntryPoint<char*, const char*, std::int32_t*> m_pfnStartOmbrick = nullptr;
    EntryPoint<char*> m_pfnWaitOmbrick = nullptr;
    EntryPoint<void> m_pfnCloseOmbrick = nullptr;
    EntryPoint<char*> m_pfnStatusOmbrick = nullptr;
    EntryPoint<char*, const char*, std::int32_t*> m_pfnSetTunnelDnsDomains = nullptr;
    EntryPoint<void, std::int32_t> m_pfnSetIAEnableFlag = nullptr;
    EntryPoint<void, const char*> m_pfnSetTunnelToken = nullptr;
    EntryPoint<void> m_pfnSetDnsServers = nullptr;  // Resolved, never called.
    EntryPoint<void, const char*, std::int32_t*> m_pfnSetTunnelDeviceAttribute = nullptr;
    EntryPoint<void> m_pfnGetTunnelVersion = nullptr;  // Resolved, never called.
    EntryPoint<void, char*> m_pfnFreeOmbrickErrMem = nullptr;
    EntryPoint<void, const char*, const char*, const char*> m_pfnSetTunnelServer = nullptr;
    EntryPoint<void, const char*> m_pfnSetTunnelServerAuto = nullptr;
    EntryPoint<void, std::int32_t> m_pfnSetPaEnabled = nullptr;
};
