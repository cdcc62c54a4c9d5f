#pragma once
// JSON values of requests and responses. Insertion-ordered, so request bodies go out in the
// order they are built.

#include <nlohmann/json.hpp>

using JSON = nlohmann::ordered_json;
