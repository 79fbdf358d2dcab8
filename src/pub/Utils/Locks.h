#pragma once

#include <windows.h>

#include <system_error>

// A re-entrant lock. Throws std::system_error when it cannot be created.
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

    void Enter() { EnterCriticalSection(&m_cs); }
    void Leave() { LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION m_cs{};
};

// Lets threads in strictly in the order in which they came, which no lock of Windows does. Not re-entrant.
class CQueueLock {
public:
    CQueueLock() = default;
    CQueueLock(const CQueueLock&) = delete;
    CQueueLock& operator=(const CQueueLock&) = delete;

    void Enter() {
        AcquireSRWLockExclusive(&m_srwCounters);
        const unsigned ticket = m_nNextTicket++;
        while (ticket != m_nServing) {
            SleepConditionVariableSRW(&m_cvTurn, &m_srwCounters, INFINITE, 0);
        }
        ReleaseSRWLockExclusive(&m_srwCounters);
    }

    void Leave() {
        AcquireSRWLockExclusive(&m_srwCounters);
        ++m_nServing;
        WakeAllConditionVariable(&m_cvTurn);
        ReleaseSRWLockExclusive(&m_srwCounters);
    }

private:
    SRWLOCK m_srwCounters = SRWLOCK_INIT;
    CONDITION_VARIABLE m_cvTurn = CONDITION_VARIABLE_INIT;
    unsigned m_nNextTicket = 0;
    unsigned m_nServing = 0;
};

// Holds a lock for a scope.
template <class Lock>
class [[nodiscard]] CLockGuard {
public:
    explicit CLockGuard(Lock& lock) : m_lock(lock) { m_lock.Enter(); }
    ~CLockGuard() { m_lock.Leave(); }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

private:
    Lock& m_lock;
};

// Gives a held lock up for a scope, and then queues for it again.
class [[nodiscard]] CUnlockGuard {
public:
    explicit CUnlockGuard(CQueueLock& lock) : m_lock(lock) { m_lock.Leave(); }
    ~CUnlockGuard() { m_lock.Enter(); }
    CUnlockGuard(const CUnlockGuard&) = delete;
    CUnlockGuard& operator=(const CUnlockGuard&) = delete;

private:
    CQueueLock& m_lock;
};
