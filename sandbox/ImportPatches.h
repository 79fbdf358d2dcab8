#pragma once

#include <windows.h>

#include <optional>
#include <utility>
#include <vector>

// Replaces functions in one module's import table, until this object goes or the module is unloaded.
class CImportPatches {
public:
    explicit CImportPatches(HMODULE module = GetModuleHandleW(nullptr)) : m_hModule(module) {}
    ~CImportPatches();
    CImportPatches(const CImportPatches&) = delete;
    CImportPatches& operator=(const CImportPatches&) = delete;

    // `body` receives the function that it replaces, then the call's arguments. Each lambda can serve one
    // patch at a time. Throws when the module does not import `name`.
    template <class Function, class Body>
    void Replace(const char* name, Body body) {
        using Stub = Thunk<Function, Body>;
        void** slot = FindSlot(name);
        Stub::s_body.emplace(std::move(body));
        Stub::s_pfnReplaced = reinterpret_cast<Function>(*slot);
        m_vecUndo.emplace_back(slot, *slot);
        Write(slot, reinterpret_cast<void*>(static_cast<Function>(Stub::Call)));
    }

private:
    template <class Function, class Body>
    struct ThunkState {
        static inline std::optional<Body> s_body;
        static inline Function s_pfnReplaced;
    };

    template <class Function, class Body>
    struct Thunk;

    template <class Result, class... Args, class Body>
    struct Thunk<Result(__stdcall*)(Args...), Body> : ThunkState<Result(__stdcall*)(Args...), Body> {
        static Result __stdcall Call(Args... args) {
            return static_cast<Result>((*Thunk::s_body)(Thunk::s_pfnReplaced, args...));
        }
    };

    template <class Result, class... Args, class Body>
    struct Thunk<Result(__cdecl*)(Args...), Body> : ThunkState<Result(__cdecl*)(Args...), Body> {
        static Result __cdecl Call(Args... args) {
            return static_cast<Result>((*Thunk::s_body)(Thunk::s_pfnReplaced, args...));
        }
    };

    void** FindSlot(const char* name) const;
    static void Write(void** slot, void* function);

    HMODULE m_hModule;
    std::vector<std::pair<void**, void*>> m_vecUndo;
};

#define REPLACE_IMPORT(patches, function, ...) (patches).Replace<decltype(&(function))>(#function, __VA_ARGS__)

// Makes every call of `function` return `result` with the last error set to `error`.
#define FAIL_IMPORT(patches, function, result, error) \
    REPLACE_IMPORT(patches, function, [=](auto...) {  \
        SetLastError(error);                          \
        return result;                                \
    })
