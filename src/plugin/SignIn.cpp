#include "plugin/SignIn.h"

#include <utility>

#include "plugin/CookieMask.h"
#include "pub/Utils/Text.h"

namespace {

bool HasServerLists(const cJSON* message) {
    return cJSON_IsArray(cJSON_GetObjectItem(message, "pa")) && cJSON_IsArray(cJSON_GetObjectItem(message, "ia"));
}

}  // namespace

std::optional<SignIn> ReadSignIn(JsonTree message) {
    const char* value = cJSON_GetStringValue(cJSON_GetObjectItem(message.get(), kCookieValueMember));
    const char* name = cJSON_GetStringValue(cJSON_GetObjectItem(message.get(), "authCookieName"));
    if (value == nullptr || name == nullptr) {
        return std::nullopt;
    }
    return SignIn{std::move(message), Utf8ToWideString(name), std::string(name) + '=' + value};
}

void Supersede(std::optional<SignIn>& waiting, std::optional<SignIn> newer) {
    if (!newer) {
        return;
    }
    if (waiting && !HasServerLists(newer->m_pMessage.get())) {
        newer->m_pMessage = std::move(waiting->m_pMessage);
    }
    waiting = std::move(newer);
}
