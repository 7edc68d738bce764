#pragma once

#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <string>

namespace quillfen {

// The X card's last result (followed selection, fetch time and posts). The card that reads its
// fields is not built yet, so the record keeps its JSON object as stored.
struct XPostFeed {
    nlohmann::json record = nlohmann::json::object();
    friend bool operator==(const XPostFeed&, const XPostFeed&) = default;

    static Result<XPostFeed, std::string> decode(const std::string& data)
    {
        nlohmann::json json = nlohmann::json::parse(data, nullptr, false);
        if (json.is_discarded()) {
            return Failure(std::string("The given data was not valid JSON."));
        }
        if (!json.is_object()) {
            return Failure(std::string("Expected to decode Dictionary<String, Any>."));
        }
        return XPostFeed{std::move(json)};
    }
};

} // namespace quillfen
