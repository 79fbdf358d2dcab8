#include "sandbox/FakeFilterEngine.h"

#include <fwpmu.h>
#include <objbase.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <span>
#include <sstream>

namespace {

constexpr UINT32 kDynamicSession = 1;

std::ostream& operator<<(std::ostream& out, const GUID& guid) {
    wchar_t text[40]{};
    StringFromGUID2(guid, text, std::size(text));
    return out << std::filesystem::path(text).string();
}

std::ostream& operator<<(std::ostream& out, const FWPM_DISPLAY_DATA0& label) {
    return out << std::filesystem::path(label.name).string() << " ("
               << std::filesystem::path(label.description).string() << ')';
}

std::string Describe(const FWPM_CALLOUT0& callout) {
    std::ostringstream text;
    text << "callout " << callout.displayData << " key " << callout.calloutKey << " layer " << callout.applicableLayer
         << " flags " << callout.flags;
    return text.str();
}

std::string Describe(const FWPM_SUBLAYER0& sublayer) {
    UINT32 flags = 0;  // As wide as Windows reads it.
    std::memcpy(&flags, reinterpret_cast<const BYTE*>(&sublayer) + offsetof(FWPM_SUBLAYER0, flags), sizeof flags);
    std::ostringstream text;
    text << "sublayer " << sublayer.displayData << " key " << sublayer.subLayerKey << " flags " << flags << " weight "
         << sublayer.weight;
    return text.str();
}

std::string Describe(const FWPM_FILTER0& filter) {
    std::ostringstream text;
    text << "filter " << filter.displayData << " callout " << filter.action.calloutKey << " layer " << filter.layerKey
         << std::hex << " flags " << filter.flags << " action " << filter.action.type << " weight "
         << (filter.weight.type == FWP_UINT64 ? *filter.weight.uint64 : 0);
    for (const FWPM_FILTER_CONDITION0& condition : std::span(filter.filterCondition, filter.numFilterConditions)) {
        const bool equalsNumber = condition.matchType == FWP_MATCH_EQUAL && condition.conditionValue.type == FWP_UINT32;
        text << " if " << condition.fieldKey << (equalsNumber ? " == " : " ? ") << condition.conditionValue.uint32;
    }
    return text.str();
}

}  // namespace

CFakeFilterEngine::CFakeFilterEngine(CImportPatches& patches, Observer observer) : m_fnObserver(std::move(observer)) {
    REPLACE_IMPORT(patches, FwpmEngineOpen0,
                   [this](auto, auto, auto, auto, const FWPM_SESSION0* options, HANDLE* engine) {
                       return Call("FwpmEngineOpen0", [&] {
                           Session& session = m_listSessions.emplace_back();
                           session.m_bDynamic = options != nullptr && (options->flags & kDynamicSession) != 0;
                           *engine = &session;
                           return S_OK;
                       });
                   });
    REPLACE_IMPORT(patches, FwpmEngineClose0, [this](auto, HANDLE engine) {
        return Call("FwpmEngineClose0", engine, [&](Session& session) { return Close(session); });
    });
    REPLACE_IMPORT(patches, FwpmTransactionBegin0, [this](auto, HANDLE engine, UINT32) {
        return Call("FwpmTransactionBegin0", engine, [](Session& session) {
            return std::exchange(session.m_bInTransaction, true) ? FWP_E_TXN_IN_PROGRESS : S_OK;
        });
    });
    REPLACE_IMPORT(patches, FwpmTransactionCommit0, [this](auto, HANDLE engine) {
        return Call("FwpmTransactionCommit0", engine, [&](Session& session) { return EndTransaction(session, true); });
    });
    REPLACE_IMPORT(patches, FwpmTransactionAbort0, [this](auto, HANDLE engine) {
        return Call("FwpmTransactionAbort0", engine, [&](Session& session) { return EndTransaction(session, false); });
    });
    REPLACE_IMPORT(patches, FwpmCalloutAdd0, [this](auto, HANDLE engine, const FWPM_CALLOUT0* callout, auto...) {
        return Call("FwpmCalloutAdd0", engine, [&](Session& session) {
            return Add(session, {callout->calloutKey, Describe(*callout)});
        });
    });
    REPLACE_IMPORT(patches, FwpmSubLayerAdd0, [this](auto, HANDLE engine, const FWPM_SUBLAYER0* sublayer, auto) {
        return Call("FwpmSubLayerAdd0", engine, [&](Session& session) {
            return Add(session, {sublayer->subLayerKey, Describe(*sublayer)});
        });
    });
    REPLACE_IMPORT(patches, FwpmFilterAdd0, [this](auto, HANDLE engine, const FWPM_FILTER0* filter, auto...) {
        return Call("FwpmFilterAdd0", engine, [&](Session& session) {
            if (!Exists(session, filter->action.calloutKey)) {
                return FWP_E_CALLOUT_NOT_FOUND;
            }
            return Exists(session, filter->subLayerKey) ? Add(session, {filter->filterKey, Describe(*filter)})
                                                        : FWP_E_SUBLAYER_NOT_FOUND;
        });
    });
}

void CFakeFilterEngine::FailAfter(int successes, DWORD status) {
    const std::lock_guard lock(m_mutex);
    m_nSuccessesLeft = successes;
    m_nFailure = status;
}

std::vector<std::string> CFakeFilterEngine::Objects() const {
    const std::lock_guard lock(m_mutex);
    std::vector<std::string> texts;
    for (const auto& [owner, object] : m_listCommitted) {
        texts.push_back(object.m_strText);
    }
    return texts;
}

size_t CFakeFilterEngine::OpenSessions() const {
    const std::lock_guard lock(m_mutex);
    return m_listSessions.size();
}

DWORD CFakeFilterEngine::Call(const char* function, const std::function<HRESULT()>& action) {
    m_fnObserver(function);
    const std::lock_guard lock(m_mutex);
    if (m_nSuccessesLeft >= 0 && m_nSuccessesLeft-- == 0) {
        return m_nFailure;
    }
    return static_cast<DWORD>(action());
}

DWORD CFakeFilterEngine::Call(const char* function, HANDLE engine, const std::function<HRESULT(Session&)>& action) {
    return Call(function, [&] {
        const auto session = std::ranges::find(m_listSessions, engine, [](Session& open) -> HANDLE { return &open; });
        return session != m_listSessions.end() ? action(*session) : E_HANDLE;
    });
}

HRESULT CFakeFilterEngine::Add(Session& session, Object object) {
    if (Exists(session, object.m_guidKey)) {
        return FWP_E_ALREADY_EXISTS;
    }
    session.m_vecStaged.push_back(std::move(object));
    // Outside a transaction, each addition is one by itself.
    return std::exchange(session.m_bInTransaction, true) ? S_OK : EndTransaction(session, true);
}

HRESULT CFakeFilterEngine::EndTransaction(Session& session, bool commit) {
    if (!std::exchange(session.m_bInTransaction, false)) {
        return FWP_E_NO_TXN_IN_PROGRESS;
    }
    for (Object& object : std::exchange(session.m_vecStaged, {})) {
        if (commit) {
            m_listCommitted.emplace_back(session.m_bDynamic ? &session : nullptr, std::move(object));
        }
    }
    return S_OK;
}

HRESULT CFakeFilterEngine::Close(Session& session) {
    m_listCommitted.remove_if([&](const auto& entry) { return entry.first == &session; });
    m_listSessions.remove_if([&](const Session& open) { return &open == &session; });
    return S_OK;
}

bool CFakeFilterEngine::Exists(const Session& session, const GUID& key) const {
    return key != GUID{} &&
           (std::ranges::any_of(session.m_vecStaged, [&](const Object& object) { return object.m_guidKey == key; }) ||
            std::ranges::any_of(m_listCommitted, [&](const auto& entry) { return entry.second.m_guidKey == key; }));
}
