#include <gmock/gmock.h>

#include "steering/DriverConfig.h"
#include "support/JsonHelpers.h"

namespace {

using Outcome = DriverConfig::Outcome;

constexpr char kPolicy[] = R"({"IS_IA_ENABLED": true, "is_pa_enabled": true, "udp_mode": "DNS",
    "pa_redirect_nets": ["2001:db8::1/64"], "ia_ignore_nets": ["192.168.0.1"],
    "ia_redirect_nets": [7, "nonsense", "10.1.2.3/24"]})";

DriverConfig Build(const std::string& policy, const std::vector<std::string>& secureDnsNets = {}) {
    return BuildDriverConfig(Parse(policy).get(), secureDnsNets, {0x1122, 0x3344, 0x55667788});
}

// In groups of four bytes.
std::string Hex(const std::vector<std::byte>& block, size_t from = 0, size_t count = 1000) {
    std::string text;
    for (size_t at = from; at < std::min(block.size(), from + count); ++at) {
        char digits[4];
        std::snprintf(digits, sizeof digits, at % 4 == 0 && at != from ? " %02x" : "%02x", int(block[at]));
        text += digits;
    }
    return text;
}

TEST(DriverConfig, LaysTheBlockOutByteForByte) {
    const DriverConfig config = Build(kPolicy, {"", "fd00::53", "9.8.0.0/16"});
    EXPECT_EQ(config.m_eOutcome, Outcome::Built);
    EXPECT_TRUE(config.m_bIaEnabled && config.m_bPaEnabled);
    EXPECT_EQ(Hex(config.m_vecBlock),
              "22114433 88776655 01000000 05000000 "
              "04000000 02000000 0302010a 18000000 00000000 00000000 00000000 "
              "04000100 02000000 0100a8c0 20000000 00000000 00000000 00000000 "
              "06000000 01000000 01000000 00000000 00000000 b80d0120 40000000 "
              "06000000 02000000 53000000 00000000 00000000 000000fd 80000000 "
              "04000000 02000000 00000809 10000000 00000000 00000000 00000000");

    EXPECT_EQ(Hex(Build(With(kPolicy, "udp_mode", R"("dnsx")")).m_vecBlock, 8, 4), "02000000");
}

TEST(DriverConfig, TakesOnlyAPrefixLengthThatMakesSense) {
    constexpr int kRefused = -1;
    const std::pair<std::string, int> cases[] = {
        {"10.0.0.0/0", 0},
        {R"(10.0.0.0/00 \t)", 0},
        {"10.0.0.0/-0", 0},
        {"10.0.0.0/32", 32},
        {"10.0.0.0/08x", 8},
        {"10.0.0.0/ +8 and more", 8},
        {"::/128", 128},
        {"::1", 128},
        {"10.0.0.0/", kRefused},
        {"10.0.0.0/abc", kRefused},
        {"10.0.0.0/0.0.0.255", kRefused},
        {"10.0.0.0/0x18", kRefused},
        {"::/0 8", kRefused},
        {"10.0.0.0/33", kRefused},
        {"10.0.0.0/-1", kRefused},
        {"10.0.0.0/65544", kRefused},
        {"10.0.0.0/4294967304", kRefused},
        {"::/129", kRefused},
        {"10.0.0/8", kRefused},
        {"10.0.0.0/8:", kRefused},
        {"/8", kRefused},
        {std::string(500, '1') + "/8", kRefused},
    };
    const std::string paOnly = With(kPolicy, "is_ia_enabled", "false");
    for (const auto& [text, length] : cases) {
        const auto block = Build(With(paOnly, "pa_redirect_nets", "[\"" + text + "\"]")).m_vecBlock;
        ASSERT_EQ(block.size(), length == kRefused ? 16 : 44) << text;
        if (length != kRefused) {
            EXPECT_EQ(int(block[text.find(':') == std::string::npos ? 28 : 40]), length) << text;
        }
    }
}

TEST(DriverConfig, TakesOnlyTheEnabledLists) {
    const DriverConfig pa = Build(With(kPolicy, "is_ia_enabled", "false"), {"8.8.8.8"});
    EXPECT_TRUE(!pa.m_bIaEnabled && pa.m_bPaEnabled);
    EXPECT_EQ(Hex(pa.m_vecBlock, 12, 12), "02000000 06000000 01000000");
    EXPECT_EQ(Hex(pa.m_vecBlock, 44, 12), "04000000 02000000 08080808") << "a resolver is IA all the same";

    const std::string iaOnly = With(kPolicy, "is_pa_enabled", "false");
    const std::string ignoreOnly = With(iaOnly, "ia_redirect_nets", "[]");
    EXPECT_EQ(Hex(Build(ignoreOnly).m_vecBlock, 12, 8), "01000000 04000100");
    EXPECT_EQ(Build(With(ignoreOnly, "ia_ignore_nets", "[]"), {"8.8.8.8"}).m_eOutcome, Outcome::NoEnabledNetwork);
    EXPECT_EQ(Build(With(iaOnly, "is_ia_enabled", "false")).m_eOutcome, Outcome::NoEnabledNetwork);
}

TEST(DriverConfig, NeedsEveryMemberWithItsType) {
    for (const char* name :
         {"is_ia_enabled", "ia_redirect_nets", "ia_ignore_nets", "is_pa_enabled", "pa_redirect_nets", "udp_mode"}) {
        for (const char* value : {"", "1", "{}"}) {
            EXPECT_EQ(Build(With(kPolicy, name, value)).m_eOutcome, Outcome::Unusable) << name << value;
        }
    }
}

}  // namespace
