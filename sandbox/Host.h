#pragma once

#include <list>
#include <map>
#include <mutex>
#include <string>

#include "ombrick/Ombrick.h"
#include "sandbox/Driver.h"
#include "sandbox/FakeFilterEngine.h"
#include "sandbox/Installation.h"
#include "sandbox/Journal.h"
#include "sandbox/LoadedModule.h"
#include "sandbox/tunnel/TunnelControl.h"

struct ModuleExports {
    decltype(&GetPluginObject) m_pfnGetPluginObject;
    decltype(&ReleasePluginObject) m_pfnReleasePluginObject;
    decltype(&PluginCanUnloadNow) m_pfnPluginCanUnloadNow;
    decltype(&Install) m_pfnInstall;
};

// A stand-in for the client's host process, one at a time. It lays out an installation, loads the built DLL
// from there and keeps a journal of what the module does: its calls to the host and the tunnel library, and
// "flush", "driver clean", "driver update", "filters added", "filters removed", "browser off", "browser free"
// and "worker begins".
class CHost final : public IVelkHost {
public:
    CHost();
    ~CHost();

    // Null outside Acquire and Release, which take and give back one reference.
    IVelkPlugin* Plugin() const { return m_pPlugin; }
    IVelkPlugin* Acquire();
    void Release();

    // Routes a message from "CoreManager" on this thread and gives the reply, if any. Any thread may call it.
    std::string Deliver(RouterMessageId id, const std::string& payload = "{}");

    // The callback that was subscribed to `id`; it is remembered beyond UnregisterModule.
    RouterMessageCallback Callback(RouterMessageId id);

    // Until the oldest thread of the module that was not yet waited for has ended. False when there is none.
    bool WaitForWorker();

    // Ends the tunnel behind the module's back.
    void DropTunnel();

    // Stops and releases the plug-in, if it is held, and sees every tunnel and worker to its end.
    void Shutdown();

    // Frees the host's reference to the DLL, after which the exports must not be called.
    void Unload() { m_module.Free(); }

    const ModuleExports& Exports() const { return m_exports; }
    const CInstallation& Installation() const { return m_installation; }
    CJournal& Journal() { return m_journal; }
    CImportPatches& Imports() { return m_module.Imports(); }
    CFakeFilterEngine& FilterEngine() { return m_filterEngine; }
    TunnelControl& Tunnel() { return m_tunnel; }
    void SetQueryResult(HRESULT result) { m_nQueryResult = result; }

    HRESULT __stdcall UnregisterModule(const wchar_t* module) override;
    HRESULT __stdcall SubscribeRouterMessage(const wchar_t* module, std::uint32_t messageId,
                                             RouterMessageCallback callback) override;
    HRESULT __stdcall SendRouterMessage(const wchar_t* sender, const wchar_t* receiver, std::uint32_t messageId,
                                        const char* payload, std::uint32_t payloadLength, std::uint32_t flag) override;
    HRESULT __stdcall QueryModule(const wchar_t* module, std::uint32_t* value) override;

private:
    void WatchSteering();
    void WatchThreads();

    CDriverSweeper m_sweeper;
    CInstallation m_installation;
    CJournal m_journal;
    CLoadedModule m_tunnelLibrary;
    TunnelControl& m_tunnel;
    CLoadedModule m_module;
    ModuleExports m_exports;
    CFakeFilterEngine m_filterEngine;
    IVelkPlugin* m_pPlugin = nullptr;
    HRESULT m_nQueryResult = S_OK;

    std::mutex m_mutex;  // Guards the two below.
    std::map<std::uint32_t, RouterMessageCallback> m_mapSubscriptions;
    std::list<KernelHandle> m_listWorkers;
};
