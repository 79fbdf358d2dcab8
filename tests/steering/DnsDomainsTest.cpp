#include <gmock/gmock.h>

#include "steering/DnsDomains.h"
#include "support/JsonHelpers.h"

using testing::HasSubstr;

namespace {

constexpr char kPolicy[] = R"({"is_ia_enabled": false, "dns_bypass_domains": [], "pa_redirect_nets": ["10.0.0.0/8"],
    "PA_DOMAINS": ["corp.example", 7], "ia_bypass_domains": [{"a": null}], "other": 1})";

std::string Build(const std::string& policy) {
    const JsonText text = BuildDnsDomainsConfig(Parse(policy).get(), {"10.0.0.53", "1.1.1.1"});
    return text ? text.get() : "none";
}

TEST(DnsDomains, PrintsItsSevenMembersInOrder) {
    EXPECT_THAT(Build(kPolicy), testing::StartsWith("{\n\t\"ia_bypass_domains\":\t["));
    EXPECT_EQ(Compact(Build(kPolicy)), Compact(R"({
        "ia_bypass_domains": [{"a": null}], "pa_domains": ["corp.example", 7], "pa_nets": ["10.0.0.0/8"],
        "dns_bypass_domains": [], "is_ia_enabled": false,
        "secure_dns_domains": ["dns.google", "cloudflare-dns.com", "dns.quad9.net", "doh.opendns.com", "dns.nextdns.io"],
        "secure_dns_nets": ["10.0.0.53", "1.1.1.1"]})"));

    EXPECT_THAT(Build(With(kPolicy, "is_ia_enabled", "true")), HasSubstr("\"is_ia_enabled\":\ttrue,"));
    EXPECT_THAT(Build(With(kPolicy, "secureDnsDomain", "[]")), HasSubstr("\"secure_dns_domains\":\t[],"));
    EXPECT_THAT(Build(With(kPolicy, "secureDnsDomain", R"(["x"])")), HasSubstr("\"secure_dns_domains\":\t[\"x\"],"));
    EXPECT_THAT(Build(With(kPolicy, "secureDnsDomain", R"("x")")), HasSubstr("dns.google"));
}

TEST(DnsDomains, NeedsEveryCopiedMemberWithItsType) {
    for (const char* name :
         {"ia_bypass_domains", "pa_domains", "pa_redirect_nets", "dns_bypass_domains", "is_ia_enabled"}) {
        EXPECT_EQ(Build(With(kPolicy, name, "")), "none") << name;
        EXPECT_EQ(Build(With(kPolicy, name, "1")), "none") << name;
    }
}

TEST(DnsDomains, CollectsEachResolverOnceAdaptersFirst) {
    const std::vector<std::string> defaults = {"10.0.0.53", "1.1.1.1", "8.8.8.8", "8.8.4.4", "9.9.9.9"};
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", defaults},
        {"[]", defaults},
        {"[1]", defaults},
        {R"({"a": "4.4.4.4"})", defaults},
        {R"(["FD00::1", 2, "10.0.0.53", "fd00::1", ""])", {"10.0.0.53", "1.1.1.1", "FD00::1", "fd00::1", ""}},
    };
    for (const auto& [nets, expected] : cases) {
        const JsonTree policy = Parse(With("{}", "secureDnsNets", nets));
        EXPECT_EQ(GetSecureDnsNetList(policy.get(), {"10.0.0.53", "1.1.1.1", "10.0.0.53"}), expected) << nets;
    }
}

}  // namespace
