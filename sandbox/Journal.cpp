#include "sandbox/Journal.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

constexpr std::chrono::seconds kPatience{60};

}  // namespace

void CJournal::Record(std::string entry) {
    std::function<void()> reaction;
    {
        const std::lock_guard lock(m_mutex);
        const auto waiting =
            std::ranges::find_if(m_listReactions, [&](const auto& pair) { return entry.starts_with(pair.first); });
        if (waiting != m_listReactions.end()) {
            reaction = std::move(waiting->second);
            m_listReactions.erase(waiting);
        }
        m_vecEntries.push_back(std::move(entry));
        m_recorded.notify_all();
    }
    if (reaction) {
        reaction();
    }
}

void CJournal::OnNext(std::string prefix, std::function<void()> reaction) {
    const std::lock_guard lock(m_mutex);
    m_listReactions.emplace_back(std::move(prefix), std::move(reaction));
}

void CJournal::WaitFor(const std::string& prefix) {
    std::unique_lock lock(m_mutex);
    const auto found = [&] {
        return std::ranges::any_of(m_vecEntries, [&](const std::string& entry) { return entry.starts_with(prefix); });
    };
    if (!m_recorded.wait_for(lock, kPatience, found)) {
        throw std::runtime_error("waited in vain for " + prefix);
    }
}

std::vector<std::string> CJournal::Take() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_vecEntries, {});
}

CHold::CHold(CJournal& journal, std::string prefix) {
    const auto reached = std::make_shared<std::promise<void>>();
    m_reached = reached->get_future();
    journal.OnNext(std::move(prefix), [reached, released = m_released.get_future().share()] {
        reached->set_value();
        released.wait();
    });
}

void CHold::WaitUntilReached() const {
    if (m_reached.wait_for(kPatience) != std::future_status::ready) {
        throw std::runtime_error("the held call never came");
    }
}
