#include <gmock/gmock.h>

#include "pub/Utils/DriverFile.h"
#include "pub/Utils/Handles.h"
#include "sandbox/Driver.h"
#include "sandbox/ImportPatches.h"

namespace {

class DriverFile : public testing::Test {
protected:
    void PretendTargetIsEncrypted() {
        REPLACE_IMPORT(m_patches, GetFileAttributesW,
                       [](auto real, const wchar_t* path) { return real(path) | FILE_ATTRIBUTE_ENCRYPTED; });
    }

    CDriverSweeper m_sweeper;
    CInstallation m_installation;
    const fs::path m_pathSource = m_installation.DriverSource();
    CImportPatches m_patches;
};

TEST_F(DriverFile, ReadsTheFixedVersion) {
    DWORD high = 0;
    DWORD low = 0;
    EXPECT_TRUE(GetFileVersion(BuiltFile(L"velk.sys"), high, low));
    EXPECT_EQ(std::pair(high, low), std::pair(0x10002UL, 0x30004UL));
    EXPECT_FALSE(GetFileVersion(m_pathSource, high, low));
    EXPECT_EQ(std::pair(high, low), std::pair(0UL, 0UL));
}

TEST_F(DriverFile, CopiesOnlyWhatIsMissingOrKnownToBeNewer) {
    const struct {
        const char* m_pszName;
        std::string m_strSource;
        std::optional<std::string> m_strTarget;
        bool m_bCopied;
    } cases[] = {
        {"no target", "no version", std::nullopt, true},
        {"newer minor", DriverImage(1, 3, 0, 0), DriverImage(1, 2, 9, 9), true},
        {"newer build, unsigned", DriverImage(1, 2, 0x8000, 0), DriverImage(1, 2, 3, 4), true},
        {"equal", DriverImage() + "differs", DriverImage(), false},
        {"older", DriverImage(1, 2, 3, 4), DriverImage(1, 2, 3, 5), false},
        {"source without a version", "no version", DriverImage(), false},
        {"target without a version", DriverImage(), "no version", false},
    };
    for (const auto& [name, source, target, copied] : cases) {
        CDriverSweeper::Sweep();
        WriteBytes(m_pathSource, source);
        if (target) {
            WriteBytes(kInstalledDriver, *target);
            SetFileAttributesW(kInstalledDriver.c_str(), FILE_ATTRIBUTE_READONLY);
        }
        EXPECT_TRUE(InstallDriverFile(m_pathSource)) << name;
        EXPECT_TRUE(ReadBytes(kInstalledDriver) == (copied ? source : *target)) << name;
        EXPECT_EQ(DriverFiles().size(), 1) << name << ": nothing was moved aside";
    }
}

TEST_F(DriverFile, ReplacesAnEncryptedTargetEvenADirectory) {
    WriteBytes(m_pathSource, "no version");
    WriteBytes(kInstalledDriver / L"inner", "x");
    EXPECT_TRUE(InstallDriverFile(m_pathSource));
    EXPECT_TRUE(fs::is_directory(kInstalledDriver));

    PretendTargetIsEncrypted();
    EXPECT_TRUE(InstallDriverFile(m_pathSource));
    EXPECT_EQ(ReadBytes(kInstalledDriver), "no version");
    EXPECT_EQ(DriverFiles().size(), 1) << "the directory was deleted, not moved aside";
}

TEST_F(DriverFile, KeepsTheTargetWhenTheSourceCannotBeRead) {
    WriteBytes(kInstalledDriver, "installed");
    EXPECT_TRUE(InstallDriverFile(m_pathSource)) << "no copy is decided";

    PretendTargetIsEncrypted();
    EXPECT_FALSE(InstallDriverFile(m_pathSource));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(ReadBytes(kInstalledDriver), "installed");
}

TEST_F(DriverFile, ReportsAFailedCopyAndRefusesOddPaths) {
    WriteBytes(m_pathSource, "new");
    FAIL_IMPORT(m_patches, CopyFileW, FALSE, ERROR_DISK_FULL);
    EXPECT_FALSE(InstallDriverFile(m_pathSource));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);

    WriteBytes(kInstalledDriver, "installed");
    EXPECT_FALSE(InstallDriverFile(L"velk.sys"));
    EXPECT_FALSE(InstallDriverFile(L"C:\\velk.sys\\"));
    EXPECT_EQ(GetLastError(), ERROR_BAD_PATHNAME);
    EXPECT_FALSE(InstallDriverFile(L"C:\\" + std::wstring(240, L'x')));
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);

    const fs::path longFile = m_installation.Root() / std::wstring(248, L'x');
    WriteBytes(longFile, "x");
    EXPECT_FALSE(ForceDeleteFile(longFile));
    EXPECT_TRUE(fs::exists(longFile));
}

TEST_F(DriverFile, MovesAFileInUseAsideUntilTheRestart) {
    const fs::path file = m_installation.Root() / L"used.dll";
    fs::copy_file(BuiltFile(L"Ombrick.dll"), file);
    const ModuleHandle inUse(LoadLibraryW(file.c_str()));
    std::string scheduled;
    REPLACE_IMPORT(m_patches, MoveFileExW, [&](auto real, const wchar_t* from, const wchar_t* to, DWORD flags) {
        if (to != nullptr) {
            return real(from, to, flags);
        }
        scheduled = fs::path(from).string();
        return BOOL{flags == MOVEFILE_DELAY_UNTIL_REBOOT};
    });

    EXPECT_TRUE(ForceDeleteFile(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_THAT(scheduled, testing::MatchesRegex(R"(C:\\Velk\\used\.dll\.\d\d\d)"));
    EXPECT_TRUE(fs::exists(scheduled));
    EXPECT_FALSE(ForceDeleteFile(file)) << "nothing there";
}

}  // namespace
