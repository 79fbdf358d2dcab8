#pragma once

#include <windows.h>

#include <system_error>

// A re-entrant lock, taken through CLockGuard. Throws std::system_error when it cannot be created.
class CCriticalSection {
public:
    CCriticalSection() {
        if (!InitializeCriticalSectionEx(&m_cs, 0, 0)) {
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category());
        }
    }
    ~CCriticalSection() { DeleteCriticalSection(&m_cs); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

private:
    friend class CLockGuard;
    CRITICAL_SECTION m_cs{};
};

class [[nodiscard]] CLockGuard {
public:
    explicit CLockGuard(CCriticalSection& lock) : m_cs(lock.m_cs) { EnterCriticalSection(&m_cs); }
    ~CLockGuard() { LeaveCriticalSection(&m_cs); }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

private:
    CRITICAL_SECTION& m_cs;
};
