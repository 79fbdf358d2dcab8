#pragma once

#include <cJSON.h>

#include "plugin/JsonConfigFile.h"
#include "plugin/TunnelApi.h"

// Handles a PoP-selection message: tells the tunnel library and saves the choice. An incomplete one is ignored.
void SetOmbrickPoP(const char* payload, CJsonConfigFile& settings, const TunnelApi& tunnel);

// If the saved choice for `kind` ("pa" or "ia") is manual, adds "manualSelected" to the entries of `servers`.
void SelectManualPoP(const char* kind, cJSON* servers, const CJsonConfigFile& settings);
