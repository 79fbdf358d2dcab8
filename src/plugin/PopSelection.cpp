#include "plugin/PopSelection.h"

#include <cstring>
#include <string>

#include "pub/Utils/LogUtils.h"

namespace {

struct PopChoice {
    bool m_bAuto = true;
    std::string m_strZone;
    std::string m_strServer;
};

struct SettingsKeys {
    const char* m_pszKind;
    const char* m_pszAuto;
    const char* m_pszZone;
    const char* m_pszServer;
};

constexpr SettingsKeys kSettingsKeys[] = {
    {"pa", "autoPoPSelectionPA", "paPoPSelectionZone", "paPoPSelectionServer"},
    {"ia", "autoPoPSelectionIA", "iaPoPSelectionZone", "iaPoPSelectionServer"},
};

// Null for any other kind.
const SettingsKeys* FindKeys(const char* kind) {
    for (const SettingsKeys& keys : kSettingsKeys) {
        if (_stricmp(kind, keys.m_pszKind) == 0) {
            return &keys;
        }
    }
    return nullptr;
}

void SaveChoice(CJsonConfigFile& settings, const char* kind, const PopChoice& choice) {
    if (const SettingsKeys* keys = FindKeys(kind)) {
        settings.SetBool(keys->m_pszAuto, choice.m_bAuto);
        settings.SetString(keys->m_pszZone, choice.m_strZone.c_str());
        settings.SetString(keys->m_pszServer, choice.m_strServer.c_str());
    }
    settings.Save();
}

PopChoice LoadChoice(const CJsonConfigFile& settings, const char* kind) {
    PopChoice choice;
    if (const SettingsKeys* keys = FindKeys(kind)) {
        settings.GetBool(keys->m_pszAuto, choice.m_bAuto);
        settings.GetString(keys->m_pszZone, choice.m_strZone);
        settings.GetString(keys->m_pszServer, choice.m_strServer);
    }
    return choice;
}

bool Equals(const cJSON* item, const std::string& text) {
    return cJSON_IsString(item) && item->valuestring == text;
}

}  // namespace

void SetOmbrickPoP(const char* payload, CJsonConfigFile& settings, const TunnelApi& tunnel) {
    const JsonTree message(cJSON_Parse(payload));
    const cJSON* kindItem = cJSON_GetObjectItem(message.get(), "tunnel");
    if (kindItem == nullptr) {
        return;
    }
    const std::string lowerKind = ToLowerAscii(StringOrEmpty(kindItem));
    const char* kind = lowerKind.c_str();

    if (cJSON_IsTrue(cJSON_GetObjectItem(message.get(), "auto"))) {
        g_logUtils.LogInfo(L"SetOmbrickPoP:[%s],auto:true", Utf8ToWideString(kind));
        tunnel.SetTunnelServerAuto(kind);
        SaveChoice(settings, kind, {});
        return;
    }

    const cJSON* serverItem = cJSON_GetObjectItem(message.get(), "server");
    const cJSON* zoneItem = cJSON_GetObjectItem(message.get(), "zone");
    if (serverItem == nullptr || zoneItem == nullptr) {
        return;
    }
    const char* server = StringOrEmpty(serverItem);
    const char* zone = StringOrEmpty(zoneItem);
    g_logUtils.LogInfo(L"SetOmbrickPoP:Tunnel[%s],Zone[%s],Server[%s]", Utf8ToWideString(kind), Utf8ToWideString(zone),
                       Utf8ToWideString(server));
    SaveChoice(settings, kind, {false, zone, server});
    tunnel.SetTunnelServer(kind, server, zone);
}

void SelectManualPoP(const char* kind, cJSON* servers, const CJsonConfigFile& settings) {
    g_logUtils.LogInfo(L"Try Add POP Manual Selected -> %s", Utf8ToWideString(kind));
    const PopChoice choice = LoadChoice(settings, kind);
    if (choice.m_bAuto) {
        g_logUtils.LogInfo(L"Try Add POP Manual Selected -> auto:true");
        return;
    }
    g_logUtils.LogInfo(L"Try Add POP Manual Selected -> array size:%d, auto:false, zone:%s, server:%s",
                       cJSON_GetArraySize(servers), Utf8ToWideString(choice.m_strZone.c_str()),
                       Utf8ToWideString(choice.m_strServer.c_str()));

    cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, servers) {
        const cJSON* server = cJSON_GetObjectItem(entry, "ombrickServer");
        const cJSON* zone = cJSON_GetObjectItem(entry, "zone");
        if (server == nullptr || zone == nullptr) {
            continue;
        }
        const bool selected = Equals(zone, choice.m_strZone) && Equals(server, choice.m_strServer);
        g_logUtils.LogInfo(L"Add POP Manual Selected (manualSelected:%s) Zone:%s, Server:%s",
                           selected ? L"true" : L"false", Utf8ToWideString(StringOrEmpty(zone)),
                           Utf8ToWideString(StringOrEmpty(server)));
        // Appended even to an entry that has one already.
        cJSON_AddBoolToObject(entry, "manualSelected", selected);
    }
}
