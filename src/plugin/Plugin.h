#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ombrick/IVelkPlugin.h"
#include "plugin/JsonConfigFile.h"
#include "plugin/RouterMessage.h"
#include "plugin/SignIn.h"
#include "plugin/TunnelApi.h"
#include "plugin/TunnelConfig.h"
#include "pub/Utils/Json.h"
#include "pub/Utils/Locks.h"
#include "steering/DriverChannel.h"
#include "steering/FilterEngine.h"

// The plug-in object. It lives in a shared_ptr, of which every call under way and the worker hold a copy.
// Destruction stops nothing.
//
// Any thread may call it at any time. Slots, messages and the worker take m_lock first and keep it for their whole
// work, so they take effect in the order of their arrival. It is given up in just two places, CallHost and the
// wait for the tunnel's end; behind those, anything may have changed.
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

    // For the last release, which must not wait: what is still under way then neither calls the host again nor
    // adds filters or starts a tunnel.
    void ForgetHost() { m_pHost = nullptr; }

private:
    // Down exactly while there is no worker.
    enum class TunnelState { Down, Running, Closing };

    // Plugin.cpp
    template <class Body>
    HRESULT RunSlot(const wchar_t* name, Body body);
    template <class Call>
    HRESULT CallHost(Call call);
    HRESULT Initialize(IVelkHost* host);
    HRESULT JoinRouter();
    void TakeDown();
    void SendToHost(const wchar_t* receiver, RouterMessageId id, const char* payload, std::uint32_t flag);
    void AnnounceReady();
    void SendOmbrickStatus();

    // Dispatch.cpp
    void OnAppStart();
    void OnAppClose();
    void OnStatusRequest(const RouterMessage& message);

    // Authentication.cpp
    void OnMessageAuthInfo(const char* payload);
    void OnSignIn(JsonTree message);
    bool FinishSignIn(std::optional<SignIn>& signIn);
    void OnSignOut();

    // Tunnel.cpp
    void BeginClosing();
    bool IsClosing() const;
    void ResumeKeptSignIn();
    void StartTunnel(const SignIn& signIn);
    JsonText PrepareTunnelConfig(cJSON* message);
    void CreateWorker();
    static DWORD WINAPI OmbrickWorkerThread(void* parameter);
    void WatchTunnel();

    // Policy.cpp
    void OnPolicyMessage(const char* payload);
    void OnOmbrickConfigUpdate(const char* payload);

    std::atomic<IVelkHost*> m_pHost = nullptr;

    CQueueLock m_lock;  // Guards everything below.
    bool m_bInited = false;
    bool m_bStopped = false;  // From Stop's first step until a later Start subscribes.
    bool m_bAuthed = false;
    bool m_bOmbrickStarted = false;  // From the worker's first step to its last, so also while closing.
    bool m_bVELKClosed = true;
    TunnelState m_eTunnel = TunnelState::Down;
    int m_nSignOutsUnderWay = 0;

    // Grows with each sign-out and Stop. Compared across a call to the host, it tells a sign-in that it was overtaken.
    unsigned m_nClosingCount = 0;

    std::optional<SignIn> m_newSignIn;   // Waits for its announcement to return.
    std::optional<SignIn> m_keptSignIn;  // Waits for the closing tunnel to end.
    std::string m_strKeptConfig;         // Waits for the next tunnel.
    TunnelPorts m_ports{};
    TunnelApi m_tunnelApi;
    CDriverChannel m_driver;
    CFilterEngine m_filterEngine;
    CJsonConfigFile m_settings;
};
