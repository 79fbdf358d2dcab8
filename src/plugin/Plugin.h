#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ombrick/IVelkPlugin.h"
#include "plugin/JsonConfigFile.h"
#include "plugin/RouterMessage.h"
#include "plugin/TunnelApi.h"
#include "plugin/TunnelConfig.h"
#include "pub/Utils/CriticalSection.h"
#include "pub/Utils/Json.h"
#include "steering/DriverChannel.h"
#include "steering/FilterEngine.h"

// The plug-in object. It lives in a shared_ptr, of which every call under way and the worker hold a copy.
// Any thread may call it at any time; m_csState is never held across a call to the host or WaitOmbrick.
// Destruction stops nothing.
class CPlugin final : public IVelkPlugin, public std::enable_shared_from_this<CPlugin> {
public:
    HRESULT __stdcall GetValueOne(std::uint32_t** location) override;
    HRESULT __stdcall NoOp2() override { return S_OK; }
    HRESULT __stdcall NoOp3() override { return S_OK; }
    HRESULT __stdcall Init(IVelkHost* host) override;
    HRESULT __stdcall Start() override;
    HRESULT __stdcall Stop() override;
    HRESULT __stdcall ReleaseSettings() override;
    HRESULT __stdcall NoOp8() override { return S_OK; }
    HRESULT __stdcall NoOpWithArg(std::uint32_t) override { return S_OK; }
    HRESULT __stdcall NoOp10() override { return S_OK; }
    HRESULT __stdcall ReportStatus() override;

    // Logs the message and handles it. Does nothing without a payload or a host.
    void Dispatch(const RouterMessage& message);

    // For the last release: from here on, what is still under way neither calls the host nor starts anything.
    void ForgetHost() { m_pHost = nullptr; }

private:
    // Messages are numbered as they arrive. One can be overtaken while it is being logged, waits for the lock or
    // calls the host; it must not then undo what the later one did.
    using Ticket = std::uint64_t;

    // Down exactly while there is no worker.
    enum class TunnelState { Down, Running, Closing };

    struct SignIn {
        JsonTree m_pMessage;
        std::wstring m_strCookieName;
        std::string m_strToken;
    };

    // Plugin.cpp
    template <class Body>
    HRESULT RunSlot(const wchar_t* name, Body body);
    HRESULT Initialize(IVelkHost* host);
    HRESULT JoinRouter();
    void TakeDown();
    void SendToHost(const wchar_t* receiver, RouterMessageId id, const char* payload, std::uint32_t flag);
    void AnnounceReady();
    void SendOmbrickStatus();

    // Dispatch.cpp
    void OnAppStart(Ticket ticket);
    void OnAppClose(Ticket ticket);
    void OnStatusRequest(const RouterMessage& message);

    // Authentication.cpp
    void OnMessageAuthInfo(const char* payload, Ticket ticket);
    void OnSignIn(JsonTree message, Ticket ticket);
    void OnSignOut(Ticket ticket);
    static std::optional<SignIn> ReadSignIn(JsonTree message);

    // Tunnel.cpp. All but the last two need m_csState.
    void BeginClosing(Ticket ticket);
    bool IsClosing() const;
    void ResumeKeptSignIn();
    void StartTunnel(const SignIn& signIn);
    JsonText PrepareTunnelConfig(cJSON* message);
    void CreateWorker();
    static DWORD WINAPI OmbrickWorkerThread(void* parameter);
    void WatchTunnel();

    // Policy.cpp
    void OnPolicyMessage(const char* payload, Ticket ticket);
    void OnOmbrickConfigUpdate(const char* payload);  // Needs m_csState.

    // Read without the lock.
    std::atomic<IVelkHost*> m_pHost = nullptr;
    std::atomic<bool> m_bInited = false;
    std::atomic<bool> m_bOmbrickStarted = false;  // From the worker's first step to its last.
    std::atomic<bool> m_bVELKClosed = true;
    std::atomic<Ticket> m_nLastTicket = 0;
    TunnelApi m_tunnelApi;  // Loaded under the lock; used without it only while m_bOmbrickStarted is set.
    CJsonConfigFile m_settings;

    // Guards everything below, and the changes of the three flags above.
    CCriticalSection m_csState;
    bool m_bAuthed = false;
    TunnelState m_eTunnel = TunnelState::Down;
    int m_nSignOutsUnderWay = 0;
    Ticket m_nAuthTicket = 0;  // These three: the newest message of each kind that has taken effect.
    Ticket m_nAppTicket = 0;
    Ticket m_nPolicyTicket = 0;
    std::optional<SignIn> m_keptSignIn;  // Waits for the closing tunnel to end.
    std::string m_strKeptConfig;         // Waits for the next tunnel.
    TunnelPorts m_ports{};
    CDriverChannel m_driver;
    CFilterEngine m_filterEngine;
};
