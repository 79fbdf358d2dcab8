#include "sandbox/Host.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

namespace {

constexpr DWORD kCleanRequest = 0x222018;
constexpr DWORD kPatienceMs = 60000;

// For the one replacement that is handed out as a plain function.
CJournal* g_journal;
BOOL(WINAPI* g_flush)();

BOOL WINAPI RecordAndFlush() {
    g_journal->Record("flush");
    return g_flush();
}

// The worker leaves through ExitThread, so nothing that needs a destructor may be alive when it is called.
DWORD WINAPI RecordAndRun(void* parameter) {
    using Start = std::pair<LPTHREAD_START_ROUTINE, void*>;
    const auto [routine, argument] = Start(*std::unique_ptr<Start>(static_cast<Start*>(parameter)));
    g_journal->Record("worker begins");
    return routine(argument);
}

fs::path Deploy(const wchar_t* name, const fs::path& folder) {
    fs::copy_file(BuiltFile(name), folder / name);
    return folder / name;
}

std::string Narrow(const wchar_t* text) {
    return fs::path(text).string();
}

}  // namespace

CHost::CHost()
    : m_tunnelLibrary(Deploy(L"libombrick.dll", m_installation.PluginDir())),
      m_tunnel(*m_tunnelLibrary.Export<TunnelControl* (*)()>("SandboxTunnelControl")()),
      m_module(Deploy(L"Ombrick.dll", m_installation.PluginDir())),
      m_exports{m_module.Export<decltype(&GetPluginObject)>("_GetPluginObject@8"),
                m_module.Export<decltype(&ReleasePluginObject)>("_ReleasePluginObject@4"),
                m_module.Export<decltype(&PluginCanUnloadNow)>("_PluginCanUnloadNow@0"),
                m_module.Export<decltype(&Install)>("_Install@0")},
      m_filterEngine(m_module.Imports(), [this](const std::string& function) {
          if (function == "FwpmTransactionCommit0" || function == "FwpmEngineClose0") {
              m_journal.Record(function == "FwpmEngineClose0" ? "filters removed" : "filters added");
          }
      }) {
    WriteBytes(m_installation.DriverSource(), DriverImage());
    _putenv("LOG4CPLUS_LOGLOG_QUIETMODE=1");  // Or the logging library tells the console about itself.
    g_journal = &m_journal;
    m_tunnel.m_pContext = &m_journal;
    m_tunnel.m_pfnObserver = [](void* journal, const char* call) { static_cast<CJournal*>(journal)->Record(call); };
    WatchSteering();
    WatchThreads();
}

CHost::~CHost() {
    Shutdown();

    // The module never gives its references back, and the next host wants a fresh library.
    m_tunnelLibrary.Free();
    while (const HMODULE library = GetModuleHandleW(L"libombrick.dll")) {
        FreeLibrary(library);
    }
}

void CHost::WatchSteering() {
    REPLACE_IMPORT(Imports(), DeviceIoControl, [this](auto real, HANDLE device, DWORD request, auto... rest) {
        m_journal.Record(request == kCleanRequest ? "driver clean" : "driver update");
        return real(device, request, rest...);
    });
    REPLACE_IMPORT(Imports(), GetProcAddress, [](auto real, HMODULE module, const char* name) {
        if (std::strcmp(name, "DnsFlushResolverCache") != 0) {
            return real(module, name);
        }
        g_flush = FindExport<decltype(g_flush)>(module, name);
        return reinterpret_cast<FARPROC>(RecordAndFlush);
    });
    REPLACE_IMPORT(Imports(), RegSetValueExA, [this](auto real, auto... args) {
        m_journal.Record("browser off");
        return real(args...);
    });
    REPLACE_IMPORT(Imports(), RegDeleteValueA, [this](auto real, auto... args) {
        m_journal.Record("browser free");
        return real(args...);
    });
}

void CHost::WatchThreads() {
    REPLACE_IMPORT(
        Imports(), CreateThread,
        [this](auto real, auto security, SIZE_T stack, LPTHREAD_START_ROUTINE routine, void* argument, auto... rest) {
            const std::lock_guard lock(m_mutex);
            const HANDLE thread = real(security, stack, RecordAndRun, new std::pair(routine, argument), rest...);
            HANDLE copy = nullptr;
            DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0);
            m_listWorkers.emplace_back(copy);
            return thread;
        });
}

IVelkPlugin* CHost::Acquire() {
    if (m_exports.m_pfnGetPluginObject(&IID_IVelkPlugin, &m_pPlugin) != S_OK) {
        throw std::runtime_error("GetPluginObject failed");
    }
    return m_pPlugin;
}

void CHost::Release() {
    m_pPlugin = nullptr;
    m_exports.m_pfnReleasePluginObject(&IID_IVelkPlugin);
}

std::string CHost::Deliver(RouterMessageId id, const std::string& payload) {
    char reply[1024]{};
    std::uint32_t replySize = sizeof reply;
    if (Callback(id)(1, L"CoreManager", L"Ombrick", 0, id, payload.c_str(), payload.size() + 1, 0, reply, &replySize)) {
        throw std::runtime_error("the callback did not return 0");
    }
    return reply;
}

RouterMessageCallback CHost::Callback(RouterMessageId id) {
    const std::lock_guard lock(m_mutex);
    return m_mapSubscriptions.at(id);
}

bool CHost::WaitForWorker() {
    std::unique_lock lock(m_mutex);
    if (m_listWorkers.empty()) {
        return false;
    }
    const KernelHandle worker = std::move(m_listWorkers.front());
    m_listWorkers.pop_front();
    lock.unlock();
    if (WaitForSingleObject(worker.get(), kPatienceMs) != WAIT_OBJECT_0) {
        // It cannot be left running in a DLL that is about to go.
        std::fputs("The worker does not end.\n", stderr);
        std::abort();
    }
    return true;
}

void CHost::Shutdown() {
    if (m_pPlugin != nullptr) {
        m_pPlugin->Stop();
        Release();
    }
    do {
        DropTunnel();
    } while (WaitForWorker());
}

void CHost::DropTunnel() {
    m_tunnelLibrary.Export<void (*)()>("CloseOmbrick")();
}

HRESULT CHost::UnregisterModule(const wchar_t* module) {
    m_journal.Record("unregister " + Narrow(module));
    return S_OK;
}

HRESULT CHost::SubscribeRouterMessage(const wchar_t* module, std::uint32_t messageId, RouterMessageCallback callback) {
    m_journal.Record("subscribe " + Narrow(module) + ' ' + std::to_string(messageId));
    const std::lock_guard lock(m_mutex);
    m_mapSubscriptions[messageId] = callback;
    return S_OK;
}

HRESULT CHost::SendRouterMessage(const wchar_t* sender, const wchar_t* receiver, std::uint32_t messageId,
                                 const char* payload, std::uint32_t payloadLength, std::uint32_t flag) {
    std::ostringstream entry;
    entry << "send " << messageId << ' ' << payload << " [" << Narrow(sender) << '>' << Narrow(receiver) << ", length "
          << payloadLength << ", flag " << flag << ']';
    m_journal.Record(entry.str());
    return S_OK;
}

HRESULT CHost::QueryModule(const wchar_t* module, std::uint32_t*) {
    m_journal.Record("query " + Narrow(module));
    return m_nQueryResult;
}
