#pragma once

#include <windows.h>

#include <exception>

#include "pub/Utils/LogUtils.h"

// Keeps an exception from leaving `body`, and so from reaching the host. True when `body` ran to its end.
template <class Body>
bool Guard(const wchar_t* entry, Body&& body) noexcept {
    try {
        try {
            body();
            return true;
        } catch (const std::exception& error) {
            g_logUtils.LogFatal(L"%s: exception: %s", entry, Utf8ToWideString(error.what()));
        } catch (...) {
            g_logUtils.LogFatal(L"%s: unknown exception", entry);
        }
    } catch (...) {
        // Not even the log line could be written.
    }
    return false;
}

// The result of `body`, or E_FAIL after an exception.
template <class Body>
HRESULT GuardResult(const wchar_t* entry, Body&& body) noexcept {
    HRESULT result = E_FAIL;
    Guard(entry, [&] { result = body(); });
    return result;
}
