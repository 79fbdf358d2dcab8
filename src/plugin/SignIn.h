#pragma once

#include <optional>
#include <string>

#include "pub/Utils/Json.h"

// A sign-in that has yet to reach the tunnel library.
struct SignIn {
    JsonTree m_pMessage;  // For its server lists.
    std::wstring m_strCookieName;
    std::string m_strToken;
};

// Nothing when the cookie's name or value is not a text.
std::optional<SignIn> ReadSignIn(JsonTree message);

// Puts `newer`, if there is one, in the place of what is waiting. The host may take the tunnel to be up already and
// send a fresh token without the servers; the waiting ones are then kept.
void Supersede(std::optional<SignIn>& waiting, std::optional<SignIn> newer);
