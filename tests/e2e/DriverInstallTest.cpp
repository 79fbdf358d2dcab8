#include <gmock/gmock.h>
#include <shlwapi.h>

#include "sandbox/Driver.h"
#include "sandbox/LoadedModule.h"

namespace {

HRESULT CallExport(const CLoadedModule& module, const char* name) {
    return module.Export<HRESULT(__stdcall*)()>(name)();
}

// The module asks for the version once per load.
void PretendWindows(CLoadedModule& module, DWORD major, DWORD minor) {
    REPLACE_IMPORT(module.Imports(), VerifyVersionInfoW, [=](auto, const OSVERSIONINFOEXW* wanted, auto...) {
        return std::pair(major, minor) >= std::pair(wanted->dwMajorVersion, wanted->dwMinorVersion);
    });
}

// Adds a line to `failures` for each call of `function` that returns `failed`.
#define NOTE_FAILURES(patches, function, failed, failures)                        \
    REPLACE_IMPORT(patches, function, [&](auto real, auto... args) {              \
        const auto result = real(args...);                                        \
        if (const DWORD error = GetLastError(); result == (failed)) {             \
            (failures) += "\n" #function " failed with " + std::to_string(error); \
            SetLastError(error);                                                  \
        }                                                                         \
        return result;                                                            \
    })

class DriverInstall : public testing::Test {
protected:
    DriverInstall() { WriteBytes(m_installation.DriverSource(), DriverImage()); }

    HRESULT Install() { return CallExport(m_module, "_Install@0"); }
    HRESULT Uninstall() { return CallExport(m_module, "_Uninstall@0"); }

    // An Install that is meant to succeed. It keeps no log, so this tells what failed on its way.
    testing::AssertionResult Installs() {
        std::string failures;
        CImportPatches imports(GetModuleHandleW(L"Ombrick.dll"));
        NOTE_FAILURES(imports, OpenSCManagerW, nullptr, failures);
        NOTE_FAILURES(imports, OpenServiceW, nullptr, failures);
        NOTE_FAILURES(imports, ControlService, FALSE, failures);
        NOTE_FAILURES(imports, PathFileExistsW, FALSE, failures);
        NOTE_FAILURES(imports, CreateFileW, INVALID_HANDLE_VALUE, failures);
        NOTE_FAILURES(imports, CopyFileW, FALSE, failures);
        NOTE_FAILURES(imports, CreateServiceW, nullptr, failures);
        NOTE_FAILURES(imports, StartServiceW, FALSE, failures);
        return testing::AssertionResult(Install() == S_OK) << failures;
    }

    CDriverSweeper m_sweeper;
    CInstallation m_installation;
    CLoadedModule m_module{BuiltFile(L"Ombrick.dll")};
};

TEST_F(DriverInstall, InstallsUpgradesAndRemovesTheDriver) {
    EXPECT_EQ(Uninstall(), S_OK) << "nothing installed";

    ASSERT_TRUE(Installs());
    EXPECT_EQ(ReadDriverBlock(), "");
    EXPECT_EQ(DriverServiceText(L"ImagePath"), L"C:\\windows\\system32\\drivers\\velk.sys");
    EXPECT_EQ(DriverServiceText(L"DisplayName"), L"VELK");
    EXPECT_EQ(DriverServiceNumber(L"Start"), SERVICE_AUTO_START);

    WriteBytes(m_installation.DriverSource(), DriverImage(2));
    EXPECT_TRUE(Installs());
    EXPECT_TRUE(ReadBytes(kInstalledDriver) == DriverImage(2));
    EXPECT_EQ(DriverFiles().size(), 1) << "it was stopped first, so its file did not have to be moved aside";
    EXPECT_EQ(ReadDriverBlock(), "");

    EXPECT_EQ(Uninstall(), S_OK);
    EXPECT_EQ(ReadDriverBlock(), std::nullopt);
    EXPECT_EQ(DriverServiceNumber(L"Start"), std::nullopt);
    EXPECT_FALSE(fs::exists(kInstalledDriver));
    EXPECT_FALSE(fs::exists(m_installation.LogFile()));
}

TEST_F(DriverInstall, CopesWithADriverThatRefusesToStop) {
    ASSERT_TRUE(Installs());
    FAIL_IMPORT(m_module.Imports(), ControlService, FALSE, ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    WriteBytes(m_installation.DriverSource(), DriverImage(2));
    EXPECT_TRUE(Installs());
    EXPECT_EQ(Uninstall(), E_FAIL);
    EXPECT_TRUE(ReadBytes(kInstalledDriver) == DriverImage(2));

    const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    EXPECT_FALSE(DeleteService(ServiceHandle(OpenServiceW(manager.get(), L"VELK", DELETE)).get()));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
}

TEST_F(DriverInstall, FailsAtTheFirstStepThatFails) {
    {
        CImportPatches imports(GetModuleHandleW(L"Ombrick.dll"));
        FAIL_IMPORT(imports, StartServiceW, FALSE, ERROR_BAD_EXE_FORMAT);
        EXPECT_EQ(Install(), E_FAIL);
    }
    EXPECT_EQ(DriverServiceNumber(L"Start"), SERVICE_AUTO_START);

    // The service stays, so that an Install which went on could start it.
    fs::remove(kInstalledDriver);
    FAIL_IMPORT(m_module.Imports(), CreateServiceW, nullptr, ERROR_ACCESS_DENIED);
    EXPECT_EQ(Install(), E_FAIL);
    EXPECT_TRUE(fs::exists(kInstalledDriver));
}

TEST_F(DriverInstall, KeepsExceptionsInside) {
    // Refuses the sizes that paths take, but not those that the runtime needs to throw.
    REPLACE_IMPORT(m_module.Imports(), malloc,
                   [](auto real, size_t size) { return size >= 32 && size < 100 ? nullptr : real(size); });
    EXPECT_EQ(Install(), E_FAIL);
    EXPECT_EQ(Uninstall(), E_FAIL);
}

TEST_F(DriverInstall, NeverTakesADriverFromARelativePath) {
    fs::current_path(L"C:\\");
    std::vector<std::wstring> touched;
    REPLACE_IMPORT(m_module.Imports(), CreateFileW, [&](auto real, const wchar_t* path, auto... rest) {
        touched.emplace_back(path);
        return real(path, rest...);
    });
    for (const wchar_t* directory : {L"Velk", L"\\Velk", L"C:Velk", L"", L"\\"}) {
        RegisterInstallDir(directory);
        EXPECT_EQ(Install(), E_FAIL) << directory;
    }
    EXPECT_THAT(touched, testing::IsEmpty());

    RegisterInstallDir(L"Velk");
    WriteBytes(kInstalledDriver, DriverImage(0));
    EXPECT_TRUE(Installs());
    EXPECT_TRUE(ReadBytes(kInstalledDriver) == DriverImage(0));

    RegisterInstallDir(L"\\\\?\\C:\\Velk");
    EXPECT_TRUE(Installs());
    EXPECT_TRUE(ReadBytes(kInstalledDriver) == DriverImage()) << "two leading backslashes are fine";
}

TEST_F(DriverInstall, ReportsWhatItCouldNotRemove) {
    const std::pair<const char*, void (*)(CImportPatches&)> obstacles[] = {
        {"manager",
         [](CImportPatches& imports) { FAIL_IMPORT(imports, OpenSCManagerW, nullptr, ERROR_ACCESS_DENIED); }},
        {"service", [](CImportPatches& imports) { FAIL_IMPORT(imports, OpenServiceW, nullptr, ERROR_ACCESS_DENIED); }},
        {"deletion", [](CImportPatches& imports) { FAIL_IMPORT(imports, DeleteService, FALSE, ERROR_ACCESS_DENIED); }},
        {"file",
         [](CImportPatches& imports) {
             FAIL_IMPORT(imports, DeleteFileW, FALSE, ERROR_ACCESS_DENIED);
             FAIL_IMPORT(imports, MoveFileExW, FALSE, ERROR_ACCESS_DENIED);
         }},
    };
    for (const auto& [name, obstruct] : obstacles) {
        ASSERT_TRUE(Installs());
        CImportPatches imports(GetModuleHandleW(L"Ombrick.dll"));
        obstruct(imports);
        EXPECT_EQ(Uninstall(), E_FAIL) << name;
        EXPECT_TRUE(fs::exists(kInstalledDriver)) << name;
    }

    ASSERT_TRUE(Installs());
    FAIL_IMPORT(m_module.Imports(), DeleteService, FALSE, ERROR_SERVICE_MARKED_FOR_DELETE);
    EXPECT_EQ(Uninstall(), S_OK);
    EXPECT_FALSE(fs::exists(kInstalledDriver));
}

void WINAPI ReportArm64(SYSTEM_INFO* info) {
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
}

TEST(DriverSource, FollowsTheWindowsVersionAndWidth) {
    const CDriverSweeper sweeper;
    const CInstallation installation;
    const struct {
        DWORD m_nMajor, m_nMinor;
        bool m_bX64;
        std::wstring m_strCopy;
    } cases[] = {
        {6, 3, true, L"win8\\x64\\velk.sys to C:\\windows\\sysnative\\drivers\\velk.sys"},
        {6, 2, true, L"win8\\x64\\velk.sys to C:\\windows\\sysnative\\drivers\\velk.sys"},
        {6, 1, true, L"win7\\x64\\velk.sys to C:\\windows\\sysnative\\drivers\\velk.sys"},
        {10, 0, false, L"win10\\x86\\velk.sys to C:\\windows\\system32\\drivers\\velk.sys"},
        {6, 0, true, L""},
    };
    for (const auto& [major, minor, x64, expected] : cases) {
        CLoadedModule module(BuiltFile(L"Ombrick.dll"));
        PretendWindows(module, major, minor);
        if (!x64) {
            FAIL_IMPORT(module.Imports(), GetProcAddress,
                        reinterpret_cast<FARPROC>(reinterpret_cast<void*>(ReportArm64)), 0);
        }
        // Any source can be opened, so that one on the current drive would be taken too.
        REPLACE_IMPORT(module.Imports(), CreateFileW,
                       [](auto real, auto, auto... rest) { return real(BuiltFile(L"velk.sys").c_str(), rest...); });
        std::wstring copy;
        REPLACE_IMPORT(module.Imports(), CopyFileW, [&](auto, const wchar_t* from, const wchar_t* to, BOOL) {
            copy = std::wstring(from) + L" to " + to;
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        });
        EXPECT_EQ(CallExport(module, "_Install@0"), E_FAIL);
        EXPECT_EQ(copy, expected.empty() ? L"" : L"C:\\Velk\\Plugins\\Ombrick\\Drivers\\" + expected);
    }
}

}  // namespace
