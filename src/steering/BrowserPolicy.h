#pragma once

#include <cJSON.h>

// Switches Chrome's DNS over HTTPS off for the whole machine, or lifts that when the policy's
// "is_disable_chrome_doh" is false. The setting outlasts sign-out and Stop. Failures are ignored.
void ApplyChromeDohPolicy(const cJSON* policy);
