#pragma once

#include <windows.h>

#include <cstdint>

#include "IVelkHost.h"

inline constexpr IID IID_IVelkPlugin{0x92E97946, 0x3D6A, 0x4577, {0xAD, 0xC8, 0xDA, 0xC3, 0xEA, 0xA7, 0xD2, 0x39}};

// The plug-in's eleven slots. References are counted by the exports. Those that do nothing return S_OK.
class IVelkPlugin {
public:
    // Stores 1 at `**location`.
    virtual HRESULT __stdcall GetValueOne(std::uint32_t** location) = 0;
    virtual HRESULT __stdcall NoOp2() = 0;
    virtual HRESULT __stdcall NoOp3() = 0;

    // Sets up the log, the settings, the driver and the tunnel library. May be repeated after E_FAIL; once it
    // has succeeded, a further call only replaces the host.
    virtual HRESULT __stdcall Init(IVelkHost* host) = 0;

    // Subscribes to the router's messages. E_FAIL before Init, and when "CoreManager" does not run.
    virtual HRESULT __stdcall Start() = 0;

    // Saves the settings and takes the steering down. It waits its turn behind work that has begun, but
    // not for the end of the tunnel that it closes. From its first step until a later Start subscribes, a sign-in
    // or an application start is only logged.
    virtual HRESULT __stdcall Stop() = 0;

    // Frees the settings held in memory; the file stays.
    virtual HRESULT __stdcall ReleaseSettings() = 0;
    virtual HRESULT __stdcall NoOp8() = 0;
    virtual HRESULT __stdcall NoOpWithArg(std::uint32_t ignored) = 0;
    virtual HRESULT __stdcall NoOp10() = 0;

    // Sends ROUTER_MSG_OMBRICK_STATUS, if the tunnel runs and the application is open.
    virtual HRESULT __stdcall ReportStatus() = 0;

protected:
    ~IVelkPlugin() = default;
};
