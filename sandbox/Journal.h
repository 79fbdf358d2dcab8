#pragma once

#include <condition_variable>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <string>
#include <vector>

// The module's outward calls in their order, from all threads. Entries are found by how they begin. A wait
// that is not over after a minute throws.
class CJournal {
public:
    // Adds the entry, then runs the first reaction that waits for it, on this thread and so inside the call.
    void Record(std::string entry);

    void OnNext(std::string prefix, std::function<void()> reaction);

    // Until such an entry is among those not yet taken.
    void WaitFor(const std::string& prefix);

    // The entries since the last Take.
    std::vector<std::string> Take();

private:
    std::mutex m_mutex;
    std::condition_variable m_recorded;
    std::vector<std::string> m_vecEntries;
    std::list<std::pair<std::string, std::function<void()>>> m_listReactions;
};

// Stops the next call that makes such an entry, until Release or the end of this object.
class CHold {
public:
    CHold(CJournal& journal, std::string prefix);

    void WaitUntilReached() const;
    void Release() { m_released = {}; }

private:
    std::future<void> m_reached;
    std::promise<void> m_released;  // Abandoning it is the signal.
};
