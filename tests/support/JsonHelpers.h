#pragma once

#include <stdexcept>
#include <string>

#include "pub/Utils/Json.h"

inline JsonTree Parse(const std::string& text) {
    JsonTree tree(cJSON_Parse(text.c_str()));
    if (!tree) {
        throw std::invalid_argument("not JSON: " + text);
    }
    return tree;
}

inline std::string Compact(const cJSON* item) {
    return JsonText(cJSON_PrintUnformatted(item)).get();
}

inline std::string Compact(const std::string& text) {
    return Compact(Parse(text).get());
}

// `object` with the member `name` set to the JSON text `value`, or without it when `value` is empty.
inline std::string With(const std::string& object, const char* name, const std::string& value) {
    const JsonTree tree = Parse(object);
    cJSON_DeleteItemFromObject(tree.get(), name);
    if (!value.empty()) {
        AddMember(tree.get(), name, Parse(value));
    }
    return Compact(tree.get());
}
