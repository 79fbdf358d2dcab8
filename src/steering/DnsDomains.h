#pragma once

#include <string>
#include <vector>

#include "pub/Utils/Json.h"

// The resolvers to steer, each once and in the order first seen: the adapters' own, then the policy's
// "secureDnsNets" or, when it names none, four public ones.
std::vector<std::string> GetSecureDnsNetList(const cJSON* policy, const std::vector<std::string>& adapterDnsServers);

// The JSON text for the tunnel library's SetTunnelDnsDomains. Null when a member of the policy is missing
// or mistyped, or memory runs out. `secureDnsNets` comes from GetSecureDnsNetList.
JsonText BuildDnsDomainsConfig(const cJSON* policy, const std::vector<std::string>& secureDnsNets);
