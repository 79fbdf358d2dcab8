#include <gmock/gmock.h>

#include <span>

#include "sandbox/LoadedModule.h"

TEST(Image, ExportsFiveNamesAndNeedsOnlyWindows) {
    const fs::path file = BuiltFile(L"Ombrick.dll");
    const CLoadedModule module(file);
    const auto at = [base = reinterpret_cast<const char*>(GetModuleHandleW(L"Ombrick.dll"))](auto offset) {
        return base + offset;
    };
    const auto* start = reinterpret_cast<const IMAGE_DOS_HEADER*>(at(0));
    const IMAGE_OPTIONAL_HEADER& header =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(at(start->e_lfanew))->OptionalHeader;
    const auto directory = [&](int entry) { return at(header.DataDirectory[entry].VirtualAddress); };

    std::vector<std::string> exported;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(directory(IMAGE_DIRECTORY_ENTRY_EXPORT));
    for (const DWORD name :
         std::span(reinterpret_cast<const DWORD*>(at(exports->AddressOfNames)), exports->NumberOfNames)) {
        exported.emplace_back(at(name));
    }
    EXPECT_THAT(exported, testing::UnorderedElementsAre("_GetPluginObject@8", "_ReleasePluginObject@4",
                                                        "_PluginCanUnloadNow@0", "_Install@0", "_Uninstall@0"));

    const auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(directory(IMAGE_DIRECTORY_ENTRY_IMPORT));
    for (; library->Name != 0; ++library) {
        EXPECT_TRUE(fs::exists(fs::path(L"C:\\windows\\system32") / at(library->Name))) << at(library->Name);
    }

    constexpr WORD kHardening = IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE | IMAGE_DLLCHARACTERISTICS_NX_COMPAT;
    EXPECT_EQ(header.DllCharacteristics & kHardening, kHardening);
    EXPECT_NE(GetFileVersionInfoSizeW(file.c_str(), nullptr), 0);
    EXPECT_LT(fs::file_size(file), 2'500'000);
}
