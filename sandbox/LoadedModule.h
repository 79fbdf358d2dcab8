#pragma once

#include <stdexcept>

#include "pub/Utils/Handles.h"
#include "sandbox/ImportPatches.h"
#include "sandbox/Installation.h"

// One load of a DLL, whose imports can be replaced for as long as it stays in the process.
class CLoadedModule {
public:
    explicit CLoadedModule(const fs::path& file) : m_hModule(LoadLibraryW(file.c_str())), m_patches(m_hModule.get()) {
        if (!m_hModule) {
            throw std::runtime_error("cannot load " + file.string());
        }
    }

    template <class Function>
    Function Export(const char* name) const {
        const auto function = FindExport<Function>(m_hModule.get(), name);
        if (function == nullptr) {
            throw std::runtime_error(std::string(name) + " is not exported");
        }
        return function;
    }

    CImportPatches& Imports() { return m_patches; }

    // Drops this reference; the DLL goes unless something else holds one.
    void Free() { m_hModule.reset(); }

private:
    ModuleHandle m_hModule;
    CImportPatches m_patches;
};
