#include "e2e/PluginFixture.h"

namespace {

using Lifecycle = PluginFixture;

TEST_F(Lifecycle, MakesItsOutwardCallsInOrderOverAWholeUse) {
    IVelkPlugin* plugin = m_host.Acquire();
    EXPECT_EQ(plugin->Init(&m_host), S_OK);
    EXPECT_THAT(m_journal.Take(), ElementsAre("flush", "driver clean", "flush"));
    EXPECT_THAT(Log(), ElementsAre("INFO - Ombrick Init....", R"(INFO - Ombrick Plugin Path:C:\Velk\plugins\ombrick\)",
                                   "INFO - velkOpenHandle", "INFO - velkCleanConfig", "INFO - ombrick inited success"));

    EXPECT_EQ(plugin->Start(), S_OK);
    EXPECT_THAT(Calls(), ElementsAre("query CoreManager", "subscribe Ombrick 17", "subscribe Ombrick 19",
                                     "subscribe Ombrick 52", "subscribe Ombrick 49", "subscribe Ombrick 50",
                                     "subscribe Ombrick 51", "subscribe Ombrick 22", "subscribe Ombrick 23",
                                     "subscribe Ombrick 53", "send 21 {} [Ombrick>CoreManager, length 3, flag 0]",
                                     "send 20 {} [Ombrick>CoreManager, length 3, flag 0]"));

    m_host.Deliver(ROUTER_MSG_APP_START);
    SendPolicy("10.1.0.0/16");
    EXPECT_THAT(Calls(), ElementsAre(kSendReady, "filters added"));
    EXPECT_THAT(Log(), ElementsAre("INFO - register auth update and config update msg.",
                                   "INFO - StartVELKFiltrer end, status = 0", "INFO - APP start:Filter start OK.",
                                   "ERROR - OnOmbrickConfigUpdate: m_bOmbrickStarted: FALSE, save config."));

    SignIn();
    WaitForTunnel();
    EXPECT_THAT(m_journal.Take(),
                ElementsAre(kSendReady, StartsWith("StartOmbrick {"), "SetTunnelToken sid=secret-1", "worker begins",
                            StartsWith("SetTunnelDnsDomains {"), "flush", "driver update", "flush", "SetIAEnableFlag 0",
                            "SetPaEnabled 1", "browser off", "browser off", "WaitOmbrick"));
    EXPECT_THAT(
        Log(),
        ElementsAre("INFO - isAuthed is true", "INFO - Ombrick is not started, try start.",
                    "INFO - Try Add POP Manual Selected -> pa", "INFO - Try Add POP Manual Selected -> auto:true",
                    "INFO - Try Add POP Manual Selected -> ia", "INFO - Try Add POP Manual Selected -> auto:true",
                    StartsWith("INFO - Set LibOmbrick Config:{\r\n"), "INFO - Set Token: sid",
                    "INFO - Start Ombrick CreateThread OK", "INFO - velkUpdateConfig",
                    "INFO - Ombrick start..........."));
    EXPECT_THAT(ReadDriverNetworks(), Steers("10.1.0.0/16"));

    SignOut();
    m_host.WaitForWorker();
    EXPECT_THAT(m_journal.Take(),
                ElementsAre("filters removed", "flush", "SetPaEnabled 0", "SetIAEnableFlag 0", "StatusOmbrick",
                            kSendStatus, "flush", "driver clean", "flush", "CloseOmbrick", "tunnel ended"));
    EXPECT_THAT(Log(), ElementsAre("INFO - auth is false", "INFO - OnMessageAuthInfo: is_authed(false), Stop Filter.",
                                   "INFO - FwpmEngineClose status = 0", R"(INFO - {"state":"connected"})",
                                   "INFO - OnMessageAuthInfo: is_authed(false), clean driver config and close ombrick.",
                                   "INFO - velkCleanConfig", "INFO - Ombrick closed..........."));
    EXPECT_THAT(ReadDriverNetworks(), IsEmpty());

    m_host.Deliver(ROUTER_MSG_APP_START);
    Forget();
    EXPECT_EQ(plugin->Stop(), S_OK);
    EXPECT_THAT(m_journal.Take(), ElementsAre("unregister Ombrick", "filters removed", "flush", "flush", "driver clean",
                                              "flush", "CloseOmbrick"));
    EXPECT_THAT(Log(),
                ElementsAre("INFO - FwpmEngineClose status = 0", "INFO - velkCleanConfig", "INFO - CloseHandle"));

    EXPECT_EQ(plugin->Init(&m_host), S_OK);
    EXPECT_EQ(plugin->Stop(), S_OK);
    EXPECT_THAT(Calls(), ElementsAre("unregister Ombrick", "CloseOmbrick")) << "the device stays closed";
    EXPECT_THAT(Log(), ElementsAre("INFO - Ombrick Init...."));

    m_host.Release();
    m_host.Unload();
    EXPECT_EQ(GetModuleHandleW(L"Ombrick.dll"), nullptr);
    EXPECT_TRUE(fs::remove(m_host.Installation().LogFile())) << "the log was closed";
}

TEST_F(Lifecycle, CountsReferencesToOneObject) {
    const auto& [get, release, canUnload, install] = m_host.Exports();
    const IID known{0x92E97946, 0x3D6A, 0x4577, {0xAD, 0xC8, 0xDA, 0xC3, 0xEA, 0xA7, 0xD2, 0x39}};
    IID foreign = known;
    foreign.Data4[7] ^= 1;
    IVelkPlugin* first = nullptr;
    IVelkPlugin* second = nullptr;
    EXPECT_EQ(release(&known), S_OK) << "unmatched";
    EXPECT_EQ(get(&known, nullptr), E_POINTER);
    EXPECT_EQ(get(nullptr, &first), E_POINTER);
    EXPECT_EQ(get(&foreign, &first), E_NOINTERFACE);
    {
        CImportPatches imports(GetModuleHandleW(L"Ombrick.dll"));
        FAIL_IMPORT(imports, InitializeCriticalSectionEx, FALSE, ERROR_NOT_ENOUGH_MEMORY);
        EXPECT_EQ(get(&known, &first), E_FAIL);
    }
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(canUnload(), S_OK);

    EXPECT_EQ(get(&known, &first), S_OK);
    EXPECT_EQ(get(&known, &second), S_OK);
    EXPECT_EQ(first, second);
    for (const IID* iid : {static_cast<const IID*>(nullptr), &std::as_const(foreign), &known}) {
        EXPECT_EQ(release(iid), S_OK);
        EXPECT_EQ(canUnload(), E_FAIL);
    }
    EXPECT_EQ(release(&known), S_OK);
    EXPECT_EQ(canUnload(), S_OK);
}

// By number and not through the header, as a host built from its own declaration would call them.
TEST_F(Lifecycle, HasItsSlotsInTheAgreedOrder) {
    IVelkPlugin* plugin = m_host.Acquire();
    const auto slot = [plugin]<class... Args>(int number, Args... args) {
        return reinterpret_cast<HRESULT(__stdcall*)(void*, Args...)>((*reinterpret_cast<void***>(plugin))[number - 1])(
            plugin, args...);
    };
    std::uint32_t values[2] = {7, 7};
    std::uint32_t* location = nullptr;
    EXPECT_EQ(slot(1, nullptr), E_POINTER);
    EXPECT_EQ(slot(1, &location), E_POINTER);
    location = values;
    EXPECT_EQ(slot(1, &location), S_OK);
    EXPECT_THAT(values, ElementsAre(1, 7));

    EXPECT_EQ(slot(4, nullptr), E_POINTER);
    EXPECT_EQ(slot(5), E_FAIL);
    EXPECT_EQ(slot(4, static_cast<IVelkHost*>(&m_host)), S_OK);
    EXPECT_EQ(slot(4, nullptr), E_POINTER) << "and the host stays";
    EXPECT_EQ(slot(5), S_OK);
    m_host.Deliver(ROUTER_MSG_APP_START);
    m_host.Deliver(ROUTER_MSG_OMBRICK_SET_POP, R"({"tunnel":"pa","auto":true})");
    SignIn();
    WaitForTunnel();
    Forget();
    for (const HRESULT result : {slot(2), slot(3), slot(7), slot(8), slot(9, 5), slot(10)}) {
        EXPECT_EQ(result, S_OK);
    }
    EXPECT_THAT(Calls(), IsEmpty());
    EXPECT_EQ(slot(11), S_OK);
    EXPECT_THAT(Calls(), ElementsAre("StatusOmbrick", kSendStatus));

    const fs::path settings = m_host.Installation().PluginDir() / L"Ombrick.json";
    EXPECT_TRUE(fs::remove(settings));
    EXPECT_EQ(slot(6), S_OK);
    EXPECT_THAT(Calls(), Contains("unregister Ombrick"));
    EXPECT_FALSE(fs::exists(settings)) << "slot 7 left nothing to save";
}

// A host that owes nothing to the header: a table of four functions, each of which notes its number.
struct NumberedHost {
    template <char Number, class... Args>
    static HRESULT __stdcall Slot(NumberedHost* host, Args...) {
        host->m_strCalled += Number;
        return S_OK;
    }

    void** m_pTable = m_apSlots;
    void* m_apSlots[4] = {
        reinterpret_cast<void*>(Slot<'1', void*>),
        reinterpret_cast<void*>(Slot<'2', void*, int, void*>),
        reinterpret_cast<void*>(Slot<'3', void*, void*, int, void*, int, int>),
        reinterpret_cast<void*>(Slot<'4', void*, void*>),
    };
    std::string m_strCalled;
};

TEST_F(Lifecycle, CallsTheLatestHostByTheAgreedSlots) {
    Boot();
    NumberedHost host;
    EXPECT_EQ(m_host.Plugin()->Init(reinterpret_cast<IVelkHost*>(&host)), S_OK);
    EXPECT_EQ(m_host.Plugin()->Start(), S_OK);
    m_host.Shutdown();
    EXPECT_EQ(host.m_strCalled, "4222222222331") << "a query, nine subscriptions, two sends, the unregistration";
}

TEST_F(Lifecycle, InitCanBeRepeatedAfterEachFailure) {
    IVelkPlugin* plugin = m_host.Acquire();
    EXPECT_EQ(plugin->Stop(), S_OK);
    fs::remove(m_host.Installation().DriverSource());
    {
        CImportPatches imports(GetModuleHandleW(L"Ombrick.dll"));
        FAIL_IMPORT(imports, LoadLibraryW, nullptr, ERROR_MOD_NOT_FOUND);
        EXPECT_EQ(plugin->Init(&m_host), E_FAIL);
    }
    EXPECT_THAT(Log(), ElementsAre(testing::_, testing::_, "ERROR - CopyFile failed, Error Code:2.",
                                   "INFO - Load ombrick lib failed."));
    EXPECT_EQ(plugin->Init(&m_host), E_FAIL);
    EXPECT_EQ(Log().back(), "INFO - driver open failed");
    EXPECT_EQ(plugin->Start(), E_FAIL);
    EXPECT_EQ(plugin->Stop(), S_OK);
    EXPECT_THAT(Log(), ElementsAre("INFO - Ombrick Start fail"));
    EXPECT_THAT(Calls(), ElementsAre("CloseOmbrick"));

    WriteBytes(m_host.Installation().DriverSource(), DriverImage());
    EXPECT_EQ(plugin->Init(&m_host), S_OK);
    Forget();
    m_host.SetQueryResult(E_UNEXPECTED);
    EXPECT_EQ(plugin->Start(), E_FAIL);
    EXPECT_THAT(Calls(), ElementsAre("query CoreManager"));
    EXPECT_THAT(Log(), ElementsAre("ERROR - Ombrick Start: CoreManager is not running."));
    m_host.SetQueryResult(S_FALSE);
    EXPECT_EQ(plugin->Start(), S_OK);
}

TEST_F(Lifecycle, IgnoresMessagesWithoutAnObjectOrAHost) {
    Boot();
    m_host.Plugin()->Stop();
    m_host.Release();
    Forget();
    SignIn();
    m_host.Acquire();
    SignIn();
    m_host.Deliver(ROUTER_MSG_APP_START);
    EXPECT_THAT(Calls(), IsEmpty());
    EXPECT_THAT(FullLog(), IsEmpty());

    // With a host but no tunnel library, the old subscriptions reach the new object.
    FAIL_IMPORT(m_host.Imports(), LoadLibraryW, nullptr, ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(m_host.Plugin()->Init(&m_host), E_FAIL);
    SendPolicy("10.1.0.0/16");
    EXPECT_EQ(Log().back(), "ERROR - OnOmbrickConfigUpdate: isInited: FALSE");
    SignIn();
    EXPECT_THAT(Log().back(), StartsWith("INFO - Start Ombrick failed:"));
    EXPECT_THAT(Calls(), ElementsAre(kSendReady, "filters added"));
}

TEST_F(Lifecycle, TheDllOutlivesItsWorker) {
    BootAndSignIn();
    CHold ending(m_journal, "tunnel ended");
    m_host.Plugin()->Stop();
    ending.WaitUntilReached();
    m_host.Release();
    EXPECT_EQ(m_host.Exports().m_pfnPluginCanUnloadNow(), S_OK);
    m_host.Unload();
    EXPECT_NE(GetModuleHandleW(L"Ombrick.dll"), nullptr);

    ending.Release();
    m_host.WaitForWorker();
    EXPECT_EQ(GetModuleHandleW(L"Ombrick.dll"), nullptr);
    EXPECT_EQ(Log().back(), "INFO - Ombrick closed...........");
}

TEST_F(Lifecycle, SurvivesItsLastReleaseFromInsideASend) {
    Boot();
    // The deletion of the settings' lock shows when the object goes.
    REPLACE_IMPORT(m_host.Imports(), DeleteCriticalSection, [this](auto real, CRITICAL_SECTION* lock) {
        m_journal.Record("lock deleted");
        real(lock);
    });
    m_journal.OnNext("send 21", [this] {
        m_host.Release();
        m_journal.Record("released");
    });
    EXPECT_EQ(m_host.Plugin()->Start(), S_OK);
    EXPECT_THAT(Calls({"send", "released", "lock deleted"}),
                ElementsAre(StartsWith("send 21"), "released", "lock deleted"));
    EXPECT_EQ(m_host.FilterEngine().Objects().size(), 17) << "destruction stops nothing";
}

// The host exits without waiting for the worker, which Windows then ends in the middle of a log line.
void ExitWhileTheWorkerLogs() {
    CHost host;
    host.Acquire()->Init(&host);
    host.Plugin()->Start();
    host.Deliver(ROUTER_MSG_AUTH_INFO, SignInPayload());
    host.Journal().WaitFor("WaitOmbrick");
    host.Imports().Replace<int (*)(int, const void*, unsigned)>("_write", [&](auto real, auto... args) {
        host.Journal().Record("log write");
        return real(args...);
    });
    const CHold writing(host.Journal(), "log write");
    host.DropTunnel();
    writing.WaitUntilReached();
    ExitProcess(42);
}

TEST(LifecycleDeathTest, DoesNotHoldUpTheExitOfTheProcess) {
    const CDriverSweeper sweeper;
    EXPECT_EXIT(ExitWhileTheWorkerLogs(), testing::ExitedWithCode(42), "");
    UnregisterInstallDir();
}

}  // namespace
