#pragma once

#include <cJSON.h>

#include <memory>

// Owners for what cJSON hands out, and the few steps that several builders share. A function that
// returns false has run out of memory.

struct JsonDeleter {
    void operator()(cJSON* tree) const noexcept { cJSON_Delete(tree); }
    void operator()(char* text) const noexcept { cJSON_free(text); }
};

using JsonTree = std::unique_ptr<cJSON, JsonDeleter>;
using JsonText = std::unique_ptr<char, JsonDeleter>;

// The item's text; empty for a missing item or another type.
inline const char* StringOrEmpty(const cJSON* item) {
    return cJSON_IsString(item) ? item->valuestring : "";
}

// Appends `item` (null fails) as the last member of `object`.
inline bool AddMember(cJSON* object, const char* name, JsonTree item) {
    cJSON* added = item.release();
    if (cJSON_AddItemToObject(object, name, added)) {
        return true;
    }
    cJSON_Delete(added);
    return false;
}

// An array that prints like `array` without a copy of its elements, which must outlive it.
inline JsonTree BorrowArray(const cJSON* array) {
    return JsonTree(cJSON_CreateArrayReference(array->child));
}
