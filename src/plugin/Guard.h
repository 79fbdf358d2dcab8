#pragma once

#include <windows.h>

#include <exception>
#include <iterator>

#include "pub/Utils/LogUtils.h"

// Keeps an exception from leaving `body`, and so from reaching the host.
template <class Body>
void Guard(const wchar_t* entry, Body&& body) noexcept {
    try {
        body();
    } catch (const std::exception& error) {
        // Converted in place: memory may be what is lacking.
        wchar_t what[128]{};
        MultiByteToWideChar(CP_ACP, 0, error.what(), -1, what, std::ssize(what) - 1);
        g_logUtils.LogFatal(L"%s: exception: %s", entry, what);
    } catch (...) {
        g_logUtils.LogFatal(L"%s: unknown exception", entry);
    }
}

// The result of `body`, or E_FAIL after an exception.
template <class Body>
HRESULT GuardResult(const wchar_t* entry, Body&& body) noexcept {
    HRESULT result = E_FAIL;
    Guard(entry, [&] { result = body(); });
    return result;
}
