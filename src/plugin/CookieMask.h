#pragma once

#include <string>

inline constexpr char kCookieValueMember[] = "authCookieValue";

// A JSON text made fit for the log: the value of every cookie member is masked, at any depth. What does not
// parse, and anything behind the parsed value, is withheld, since the cookie could be anywhere in it.
std::string MaskCookie(const char* json);
