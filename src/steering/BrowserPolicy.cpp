#include "steering/BrowserPolicy.h"

#include <windows.h>

#include "pub/Utils/Handles.h"

namespace {

constexpr char kPolicyKey[] = "SOFTWARE\\Policies\\Google\\Chrome";
constexpr char kValueName[] = "DnsOverHttpsMode";
constexpr BYTE kOff[] = "off";
constexpr REGSAM kRegistryViews[] = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};

}  // namespace

void ApplyChromeDohPolicy(const cJSON* policy) {
    const bool allowDoh = cJSON_IsFalse(cJSON_GetObjectItem(policy, "is_disable_chrome_doh"));
    for (const REGSAM view : kRegistryViews) {
        HKEY opened = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kPolicyKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | view,
                            nullptr, &opened, nullptr) != ERROR_SUCCESS) {
            continue;
        }
        const RegistryKey key(opened);
        if (allowDoh) {
            RegDeleteValueA(key.get(), kValueName);
        } else {
            // The length leaves the terminator out, deliberately.
            RegSetValueExA(key.get(), kValueName, 0, REG_SZ, kOff, sizeof kOff - 1);
        }
    }
}
