#include <gmock/gmock.h>

#include "sandbox/ImportPatches.h"
#include "steering/BrowserPolicy.h"
#include "support/JsonHelpers.h"

namespace {

std::string ApplyAndRead(const char* member) {
    ApplyChromeDohPolicy(Parse(With("{}", "is_disable_chrome_doh", member)).get());
    char value[16] = "absent";
    DWORD size = sizeof value;
    RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Policies\\Google\\Chrome", "DnsOverHttpsMode", RRF_RT_REG_SZ, nullptr,
                 value, &size);
    return value;
}

TEST(BrowserPolicy, OnlyFalseLiftsTheBan) {
    for (const char* member : {"", "true", "0", "null", R"("false")"}) {
        EXPECT_EQ(ApplyAndRead(member), "off") << member;
        EXPECT_EQ(ApplyAndRead("false"), "absent");
    }
}

// Wine merges the two views and pads the value, so the calls themselves are looked at.
TEST(BrowserPolicy, TriesBothViewsWithThreeBytes) {
    CImportPatches patches;
    std::vector<DWORD> accesses;
    std::vector<DWORD> sizes;
    REPLACE_IMPORT(patches, RegCreateKeyExA,
                   [&](auto real, HKEY root, auto key, DWORD, auto, DWORD options, REGSAM access, auto... rest) {
                       accesses.push_back(access);
                       return accesses.size() == 1 ? ERROR_ACCESS_DENIED
                                                   : real(root, key, 0, nullptr, options, access, rest...);
                   });
    REPLACE_IMPORT(patches, RegSetValueExA, [&](auto, HKEY, auto, DWORD, DWORD, auto, DWORD size) {
        sizes.push_back(size);
        return ERROR_SUCCESS;
    });
    ApplyAndRead("true");
    EXPECT_THAT(accesses, testing::ElementsAre(0xF023F, 0xF013F));
    EXPECT_THAT(sizes, testing::ElementsAre(3));
}

}  // namespace
