#include <gmock/gmock.h>
#include <shlwapi.h>

#include "pub/Utils/Handles.h"
#include "pub/Utils/Paths.h"
#include "sandbox/ImportPatches.h"
#include "sandbox/Installation.h"

namespace {

std::wstring ProgramDir() {
    return BuiltFile(L"any").parent_path();
}

TEST(Paths, TakesTheRegisteredDirectoryAsItIs) {
    const CInstallation installation;
    for (const std::wstring& stored : {std::wstring(L"D:\\Velk\\"), std::wstring(), std::wstring(259, L'x')}) {
        RegisterInstallDir(stored);
        EXPECT_EQ(GetInstallDir(), stored);
        EXPECT_EQ(GetPluginDir(), stored + L"\\Plugins\\Ombrick");
    }
    RegisterInstallDir(REG_EXPAND_SZ, L"%windir%", sizeof L"%windir%");
    EXPECT_EQ(GetInstallDir(), L"%windir%");
    RegisterInstallDir(REG_SZ, L"", 0);
    EXPECT_EQ(GetInstallDir(), L"");
}

TEST(Paths, FallsBackToTheHostsFolder) {
    UnregisterInstallDir();
    EXPECT_EQ(GetInstallDir(), ProgramDir()) << "no key";

    const CInstallation installation;
    RegisterInstallDir(std::wstring(260, L'x'));
    EXPECT_EQ(GetInstallDir(), ProgramDir()) << "too long";
    RegisterInstallDir(REG_DWORD, L"x", 4);
    EXPECT_EQ(GetInstallDir(), ProgramDir()) << "a number";
    RegisterInstallDir(REG_SZ, L"D:\\Velk", 6);
    EXPECT_EQ(GetInstallDir(), ProgramDir()) << "no terminator";
    RegisterInstallDir(REG_SZ, L"D\0\0", 5);
    EXPECT_EQ(GetInstallDir(), ProgramDir()) << "half a character";

    CImportPatches patches;
    REPLACE_IMPORT(patches, GetModuleFileNameW, [](auto real, HMODULE module, wchar_t* path, DWORD size) {
        return real(module, path, size) ? size : 0;
    });
    EXPECT_EQ(GetInstallDir(), L"") << "a path that was cut short";
}

TEST(Paths, NamesTheDriverFoldersOfThisSystem) {
    const CInstallation installation;
    EXPECT_EQ(GetDriverSourceDir(), L"C:\\Velk\\Plugins\\Ombrick\\Drivers\\win10\\x64");
    EXPECT_EQ(GetDriversDir(), L"C:\\windows\\sysnative\\drivers");
}

TEST(Paths, LoadsAModuleOrItsDebugTwin) {
    const CInstallation installation;
    const fs::path library = installation.Root() / L"lib.dll";
    EXPECT_EQ(LoadModuleByPath(library), nullptr);

    fs::copy_file(BuiltFile(L"Ombrick.dll"), installation.Root() / L"libD.dll");
    const ModuleHandle twin(LoadModuleByPath(library));
    EXPECT_NE(twin, nullptr);
    EXPECT_EQ(twin.get(), GetModuleHandleW(L"libD.dll"));
    EXPECT_EQ(LoadModuleByPath(L"\\\\?\\C:\\Velk\\libD.dll"), nullptr) << "no drive letter in front";

    WriteBytes(library, "not a library");
    EXPECT_EQ(LoadModuleByPath(library), nullptr) << "a file that exists is the only one tried";

    CImportPatches patches;
    REPLACE_IMPORT(patches, PathFileExistsW, [](auto...) { return TRUE; });
    REPLACE_IMPORT(patches, LoadLibraryW, [&](auto...) { return twin.get(); });
    EXPECT_EQ(LoadModuleByPath(L"C:x"), nullptr) << "too short, even if it would load";
}

}  // namespace
