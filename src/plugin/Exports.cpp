// The ways into the module that bring no object with them: the exports and the router's callback.

#include <memory>

#include "ombrick/Ombrick.h"
#include "plugin/Guard.h"
#include "plugin/Plugin.h"
#include "steering/DriverInstall.h"

namespace {

CCriticalSection g_pluginLock;
std::shared_ptr<CPlugin> g_plugin;  // Calls under way and the worker hold copies, which may outlast this one.
int g_pluginRefCount = 0;

std::shared_ptr<CPlugin> CurrentPlugin() {
    const CLockGuard lock(g_pluginLock);
    return g_plugin;
}

}  // namespace

HRESULT __stdcall GetPluginObject(const IID* iid, IVelkPlugin** plugin) {
    if (iid == nullptr || plugin == nullptr) {
        return E_POINTER;
    }
    if (*iid != IID_IVelkPlugin) {
        return E_NOINTERFACE;
    }
    return GuardResult(L"GetPluginObject", [&] {
        const CLockGuard lock(g_pluginLock);
        if (!g_plugin) {
            g_plugin = std::make_shared<CPlugin>();
        }
        ++g_pluginRefCount;
        *plugin = g_plugin.get();
        return S_OK;
    });
}

HRESULT __stdcall ReleasePluginObject(const IID* iid) {
    const CLockGuard lock(g_pluginLock);
    if (iid != nullptr && *iid == IID_IVelkPlugin && g_plugin && --g_pluginRefCount == 0) {
        g_plugin->ForgetHost();
        g_plugin.reset();
    }
    return S_OK;
}

HRESULT __stdcall PluginCanUnloadNow() {
    const CLockGuard lock(g_pluginLock);
    return g_pluginRefCount == 0 ? S_OK : E_FAIL;
}

HRESULT __stdcall Install() {
    return GuardResult(L"Install", [] { return InstallDriver() ? S_OK : E_FAIL; });
}

HRESULT __stdcall Uninstall() {
    return GuardResult(L"Uninstall", [] { return UninstallDriver() ? S_OK : E_FAIL; });
}

int __stdcall OnRouterMessage(std::int32_t type, const wchar_t* sender, const wchar_t* receiver, std::uint32_t,
                              std::uint32_t messageId, const char* payload, std::uint32_t payloadLength, std::uint32_t,
                              char* reply, std::uint32_t* replySize) {
    Guard(L"OnRouterMessage", [&] {
        if (const auto plugin = CurrentPlugin()) {
            plugin->Dispatch({type, sender, receiver, messageId, payload, payloadLength, reply, replySize});
        }
    });
    return 0;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void* processExiting) {
    if (reason == DLL_PROCESS_DETACH && processExiting == nullptr) {
        g_logUtils.Close();
    }
    return TRUE;
}
