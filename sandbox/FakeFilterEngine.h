#pragma once

#include <windows.h>

#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "sandbox/ImportPatches.h"

// A small filter engine behind a module's eight Fwpm imports; Wine has none. Safe on any thread.
class CFakeFilterEngine {
public:
    // Hears the name of each function before it acts.
    using Observer = std::function<void(const std::string& function)>;

    CFakeFilterEngine(CImportPatches& patches, Observer observer);

    // Lets `successes` more calls pass; the next one then fails with `status` and does nothing.
    void FailAfter(int successes, DWORD status);

    // A line for each committed object, in the order of their addition.
    std::vector<std::string> Objects() const;
    size_t OpenSessions() const;

private:
    struct Object {
        GUID m_guidKey;  // Zero for a filter.
        std::string m_strText;
    };
    struct Session {
        bool m_bDynamic = false;
        bool m_bInTransaction = false;
        std::vector<Object> m_vecStaged;
    };

    DWORD Call(const char* function, const std::function<HRESULT()>& action);
    DWORD Call(const char* function, HANDLE engine, const std::function<HRESULT(Session&)>& action);
    HRESULT Add(Session& session, Object object);
    HRESULT EndTransaction(Session& session, bool commit);
    HRESULT Close(Session& session);
    bool Exists(const Session& session, const GUID& key) const;

    Observer m_fnObserver;
    mutable std::mutex m_mutex;
    std::list<Session> m_listSessions;
    std::list<std::pair<const Session*, Object>> m_listCommitted;  // With the dynamic session that owns it.
    int m_nSuccessesLeft = -1;
    DWORD m_nFailure = 0;
};
