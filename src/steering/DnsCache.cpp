#include "steering/DnsCache.h"

#include <windows.h>

#include <tuple>

#include "pub/Utils/Handles.h"
#include "pub/Utils/LogUtils.h"

void FlushDnsCache() {
    ModuleHandle library(LoadLibraryA("dnsapi.dll"));
    if (!library) {
        g_logUtils.LogInfo(L"Failed loading module dnsapi.dll: %d\n", GetLastError());
        return;
    }
    const auto flush = FindExport<BOOL(WINAPI*)()>(library.get(), "DnsFlushResolverCache");
    if (flush == nullptr) {
        g_logUtils.LogInfo(L"Failed loading function: %d\n", GetLastError());
        return;
    }

    std::ignore = library.release();  // Once it has proved useful, it stays loaded.
    if (flush()) {
        g_logUtils.LogInfo(L"DnsFlushResolverCache succeeded\n");
    } else {
        g_logUtils.LogInfo(L"DnsFlushResolverCache failed: %d\n", GetLastError());
    }
}
