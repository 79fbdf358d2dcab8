#include <gmock/gmock.h>

#include <deque>
#include <map>

#include "pub/Utils/ServiceControl.h"
#include "sandbox/Driver.h"
#include "sandbox/ImportPatches.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

TEST(ServiceControl, TakesARealDriverThroughItsLife) {
    const CDriverSweeper sweeper;
    const wchar_t* image = L"C:\\windows\\system32\\drivers\\velk.sys";
    WriteBytes(kInstalledDriver, DriverImage());
    EXPECT_FALSE(EnableAndStartService(L"VELK"));
    EXPECT_FALSE(StopServiceAndWait(L"VELK"));
    EXPECT_FALSE(CreateDriverService(L"bad\\name", image));

    ASSERT_TRUE(CreateDriverService(L"VELK", image));
    EXPECT_TRUE(CreateDriverService(L"VELK", L"C:\\other.sys"));
    EXPECT_EQ(DriverServiceText(L"ImagePath"), image);
    EXPECT_EQ(DriverServiceNumber(L"Type"), SERVICE_KERNEL_DRIVER);
    EXPECT_EQ(DriverServiceNumber(L"Start"), SERVICE_SYSTEM_START);
    EXPECT_FALSE(IsServiceRunning(L"VELK"));

    EXPECT_TRUE(EnableAndStartService(L"VELK"));
    EXPECT_TRUE(EnableAndStartService(L"VELK")) << "running already";
    EXPECT_EQ(DriverServiceNumber(L"Start"), SERVICE_AUTO_START);
    EXPECT_TRUE(IsServiceRunning(L"VELK"));
    for (const DWORD state : {SERVICE_START_PENDING, SERVICE_STOP_PENDING}) {
        CImportPatches patches;
        REPLACE_IMPORT(patches, QueryServiceStatus, [state](auto, SC_HANDLE, SERVICE_STATUS* status) {
            status->dwCurrentState = state;
            return TRUE;
        });
        EXPECT_FALSE(IsServiceRunning(L"VELK")) << state;
    }

    EXPECT_TRUE(StopServiceAndWait(L"VELK"));
    EXPECT_FALSE(IsServiceRunning(L"VELK"));
    EXPECT_TRUE(StopServiceAndWait(L"VELK")) << "stopped already";
}

// A service manager on a fake clock. Each service answers with its next state, and stays in its last.
class ServiceStop : public testing::Test {
protected:
    struct Service {
        std::deque<DWORD> m_states;
        DWORD m_nWaitHint = 0;
        bool m_bRefusesStop = false;
    };
    using Services = std::map<std::wstring, Service>;

    ServiceStop() {
        REPLACE_IMPORT(m_patches, GetTickCount, [this](auto) { return m_nNow; });
        REPLACE_IMPORT(m_patches, Sleep, [this](auto, DWORD pause) {
            m_vecSleeps.push_back(pause);
            m_nNow += pause;
        });
        REPLACE_IMPORT(m_patches, OpenSCManagerW, [this](auto...) { return Open(this); });
        REPLACE_IMPORT(m_patches, OpenServiceW, [this](auto, SC_HANDLE, const wchar_t* name, DWORD) {
            return Open(&*m_mapServices.find(name));
        });
        REPLACE_IMPORT(m_patches, CloseServiceHandle, [this](auto...) { return m_nOpenHandles--; });
        REPLACE_IMPORT(m_patches, QueryServiceStatusEx,
                       [](auto, SC_HANDLE handle, auto, BYTE* status, auto...) { return Answer(handle, status); });
        REPLACE_IMPORT(m_patches, ControlService, [this](auto, SC_HANDLE handle, DWORD, SERVICE_STATUS* status) {
            m_vecStopRequests.push_back(Entry(handle).first);
            return !Entry(handle).second.m_bRefusesStop && Answer(handle, status);
        });
        REPLACE_IMPORT(
            m_patches, EnumDependentServicesW,
            [this](auto, SC_HANDLE, DWORD, ENUM_SERVICE_STATUSW* entries, DWORD size, DWORD* needed, DWORD* count) {
                *count = m_mapServices.size() - 1;
                *needed = *count * sizeof *entries;
                SetLastError(ERROR_MORE_DATA);
                for (const auto& [name, service] : m_mapServices) {
                    if (size >= *needed && name != L"main") {
                        entries++->lpServiceName = const_cast<wchar_t*>(name.c_str());
                    }
                }
                return size >= *needed;
            });
    }
    ~ServiceStop() override { EXPECT_EQ(m_nOpenHandles, 0); }

    // Every service but "main" is a dependent of it.
    BOOL Stop(Services services) {
        m_mapServices = std::move(services);
        m_vecSleeps.clear();
        m_vecStopRequests.clear();
        return StopServiceAndWait(L"main");
    }

    std::vector<DWORD> m_vecSleeps;
    std::vector<std::wstring> m_vecStopRequests;

private:
    SC_HANDLE Open(void* object) {
        ++m_nOpenHandles;
        return static_cast<SC_HANDLE>(object);
    }

    static Services::value_type& Entry(SC_HANDLE handle) { return *reinterpret_cast<Services::value_type*>(handle); }

    static bool Answer(SC_HANDLE handle, void* buffer) {
        Service& service = Entry(handle).second;
        auto* status = static_cast<SERVICE_STATUS*>(buffer);
        status->dwCurrentState = service.m_states.front();
        status->dwWaitHint = service.m_nWaitHint;
        if (service.m_states.size() > 1) {
            service.m_states.pop_front();
        }
        return true;
    }

    CImportPatches m_patches;
    Services m_mapServices;
    DWORD m_nNow = 0xFFFFF000;  // The tick count wraps during a wait.
    int m_nOpenHandles = 0;
};

constexpr DWORD kRunning = SERVICE_RUNNING;
constexpr DWORD kPending = SERVICE_STOP_PENDING;
constexpr DWORD kStopped = SERVICE_STOPPED;

TEST_F(ServiceStop, WaitsForAStopThatIsUnderWay) {
    for (const auto& [hint, pause] : std::map<DWORD, DWORD>{{5000, 1000}, {20000, 2000}, {500000, 10000}}) {
        EXPECT_TRUE(Stop({{L"main", {{kPending, kPending, kStopped}, hint}}}));
        EXPECT_THAT(m_vecSleeps, ElementsAre(pause, pause));
        EXPECT_THAT(m_vecStopRequests, IsEmpty());
    }
    EXPECT_TRUE(Stop({{L"main", {{kPending, kRunning, kStopped}}}}));
    EXPECT_THAT(m_vecStopRequests, ElementsAre(L"main")) << "it changed its mind";
}

TEST_F(ServiceStop, GivesUpOnceThirtySecondsArePassed) {
    EXPECT_FALSE(Stop({{L"main", {{kPending}}}}));
    EXPECT_EQ(m_vecSleeps.size(), 31);

    EXPECT_FALSE(Stop({{L"main", {{kRunning, kPending}, 15000}}}));
    EXPECT_THAT(m_vecSleeps, ElementsAre(15000, 15000, 15000));

    EXPECT_TRUE(Stop({{L"main", {{kRunning, kPending, kStopped}, 40000}}})) << "stopped beats late";
}

TEST_F(ServiceStop, StopsDependentsFirstAndItselfInAnyCase) {
    const Service willing{{kPending, kStopped}, 7};
    const Service main{{kRunning, kPending, kPending, kStopped}, 9};
    EXPECT_TRUE(Stop({{L"a", willing}, {L"b", willing}, {L"main", main}}));
    EXPECT_THAT(m_vecStopRequests, ElementsAre(L"a", L"b", L"main"));
    EXPECT_THAT(m_vecSleeps, ElementsAre(7, 7, 9, 9));

    EXPECT_TRUE(Stop({{L"a", {{kRunning}, 0, true}}, {L"b", willing}, {L"main", main}}));
    EXPECT_THAT(m_vecStopRequests, ElementsAre(L"a", L"main"));

    EXPECT_FALSE(Stop({{L"a", {{kPending}, 31000}}, {L"main", main}})) << "the dependent used up the time";
    EXPECT_THAT(m_vecSleeps, ElementsAre(31000, 9));

    EXPECT_FALSE(Stop({{L"main", {{kRunning}, 0, true}}}));
}

}  // namespace
