#include "steering/DnsDomains.h"

#include <string_view>
#include <unordered_set>

namespace {

constexpr std::string_view kPublicResolvers[] = {"8.8.8.8", "8.8.4.4", "1.1.1.1", "9.9.9.9"};
constexpr const char* kPublicDohHosts[] = {"dns.google", "cloudflare-dns.com", "dns.quad9.net", "doh.opendns.com",
                                           "dns.nextdns.io"};

struct CopiedArray {
    const char* m_pszPolicyName;
    const char* m_pszOutputName;
};

constexpr CopiedArray kCopiedArrays[] = {
    {"ia_bypass_domains", "ia_bypass_domains"},
    {"pa_domains", "pa_domains"},
    {"pa_redirect_nets", "pa_nets"},
    {"dns_bypass_domains", "dns_bypass_domains"},
};

std::vector<std::string> CollectResolverAddresses(const std::vector<std::string>& adapterDnsServers,
                                                  std::vector<std::string_view> addresses) {
    if (addresses.empty()) {
        addresses.assign(std::begin(kPublicResolvers), std::end(kPublicResolvers));
    }
    addresses.insert(addresses.begin(), adapterDnsServers.begin(), adapterDnsServers.end());

    std::unordered_set<std::string_view> seen;
    std::vector<std::string> collected;
    for (const std::string_view address : addresses) {
        if (seen.insert(address).second) {
            collected.emplace_back(address);
        }
    }
    return collected;
}

JsonTree GetSecureDnsDomains(const cJSON* policy) {
    const cJSON* domains = cJSON_GetObjectItem(policy, "secureDnsDomain");
    return cJSON_IsArray(domains) ? BorrowArray(domains)
                                  : JsonTree(cJSON_CreateStringArray(kPublicDohHosts, std::ssize(kPublicDohHosts)));
}

JsonTree GetSecureDnsNets(const std::vector<std::string>& secureDnsNets) {
    JsonTree array(cJSON_CreateArray());
    for (const std::string& net : secureDnsNets) {
        if (!array || !cJSON_AddItemToArray(array.get(), cJSON_CreateString(net.c_str()))) {
            return nullptr;
        }
    }
    return array;
}

}  // namespace

std::vector<std::string> GetSecureDnsNetList(const cJSON* policy, const std::vector<std::string>& adapterDnsServers) {
    std::vector<std::string_view> named;
    if (const cJSON* nets = cJSON_GetObjectItem(policy, "secureDnsNets"); cJSON_IsArray(nets)) {
        const cJSON* element = nullptr;
        cJSON_ArrayForEach(element, nets) {
            if (cJSON_IsString(element)) {
                named.emplace_back(element->valuestring);
            }
        }
    }
    return CollectResolverAddresses(adapterDnsServers, std::move(named));
}

JsonText BuildDnsDomainsConfig(const cJSON* policy, const std::vector<std::string>& secureDnsNets) {
    const JsonTree config(cJSON_CreateObject());
    for (const auto& [policyName, outputName] : kCopiedArrays) {
        const cJSON* array = cJSON_GetObjectItem(policy, policyName);
        if (!cJSON_IsArray(array) || !AddMember(config.get(), outputName, BorrowArray(array))) {
            return nullptr;
        }
    }
    const cJSON* iaSwitch = cJSON_GetObjectItem(policy, "is_ia_enabled");
    if (!cJSON_IsBool(iaSwitch) || !cJSON_AddBoolToObject(config.get(), "is_ia_enabled", cJSON_IsTrue(iaSwitch)) ||
        !AddMember(config.get(), "secure_dns_domains", GetSecureDnsDomains(policy)) ||
        !AddMember(config.get(), "secure_dns_nets", GetSecureDnsNets(secureDnsNets))) {
        return nullptr;
    }
    return JsonText(cJSON_Print(config.get()));
}
