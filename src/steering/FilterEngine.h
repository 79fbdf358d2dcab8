#pragma once

#include <windows.h>

// The filtering-platform objects that hand traffic to the driver. They belong to a dynamic session, so they
// go with Close or with the process; destruction leaves them in place. The caller serialises all use.
class CFilterEngine {
public:
    CFilterEngine() = default;
    CFilterEngine(const CFilterEngine&) = delete;
    CFilterEngine& operator=(const CFilterEngine&) = delete;

    bool IsOpen() const { return m_hFilterEngine != nullptr; }
    HANDLE Handle() const { return m_hFilterEngine; }

    // Adds all objects and returns 0, or adds none and returns the first failure's status. Only while not open.
    DWORD StartVelkFiltrer();

    // Removes the objects, if there are any.
    void Close();

private:
    HANDLE m_hFilterEngine = nullptr;
};
