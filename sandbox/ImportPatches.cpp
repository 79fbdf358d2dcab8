#include "sandbox/ImportPatches.h"

#include <cstring>
#include <stdexcept>
#include <string>

CImportPatches::~CImportPatches() {
    wchar_t path[MAX_PATH];
    const bool loaded = GetModuleFileNameW(m_hModule, path, MAX_PATH) != 0;
    for (; loaded && !m_vecUndo.empty(); m_vecUndo.pop_back()) {
        Write(m_vecUndo.back().first, m_vecUndo.back().second);
    }
}

void** CImportPatches::FindSlot(const char* name) const {
    auto* base = reinterpret_cast<BYTE*>(m_hModule);
    const auto* headers =
        reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const DWORD imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;

    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports); library->Name != 0; ++library) {
        auto* slot = reinterpret_cast<void**>(base + library->FirstThunk);
        for (auto* entry = reinterpret_cast<DWORD*>(base + library->OriginalFirstThunk); *entry != 0; ++entry, ++slot) {
            if (!IMAGE_SNAP_BY_ORDINAL32(*entry) &&
                std::strcmp(reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + *entry)->Name, name) == 0) {
                return slot;
            }
        }
    }
    throw std::invalid_argument(std::string(name) + " is not imported");
}

void CImportPatches::Write(void** slot, void* function) {
    DWORD protection = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    *slot = function;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
}
