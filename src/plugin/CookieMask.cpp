#include "plugin/CookieMask.h"

#include <cstring>
#include <new>
#include <utility>

#include "pub/Utils/Json.h"
#include "pub/Utils/Text.h"

namespace {

constexpr char kWithheld[] = "<withheld>";

// A text that names the member may be a whole message, encoded once more.
bool HoldsCookie(const cJSON* item) {
    return (item->string != nullptr && _stricmp(item->string, kCookieValueMember) == 0) ||
           ToLowerAscii(StringOrEmpty(item)).find(ToLowerAscii(kCookieValueMember)) != std::string::npos;
}

// True when it masked anything. The parser's limit on nesting bounds the recursion.
bool MaskMembers(cJSON* parent) {
    bool masked = false;
    for (cJSON* item = parent->child; item != nullptr; item = item->next) {
        if (!HoldsCookie(item)) {
            masked |= MaskMembers(item);
            continue;
        }
        cJSON* mask = cJSON_CreateString("***");
        if (mask == nullptr) {
            throw std::bad_alloc();
        }
        mask->string = std::exchange(item->string, nullptr);
        cJSON_ReplaceItemViaPointer(parent, std::exchange(item, mask), mask);
        masked = true;
    }
    return masked;
}

}  // namespace

std::string MaskCookie(const char* json) {
    const char* end = nullptr;
    const JsonTree tree(cJSON_ParseWithOpts(json, &end, false));
    if (!tree || HoldsCookie(tree.get())) {
        return kWithheld;
    }

    std::string text;
    if (MaskMembers(tree.get())) {
        const JsonText printed(cJSON_PrintUnformatted(tree.get()));
        text = printed ? printed.get() : kWithheld;
    } else {
        text.assign(json, end);
    }
    const bool onlySpaceFollows = end[std::strspn(end, " \t\r\n")] == '\0';
    return onlySpaceFollows ? text : text + kWithheld;
}
