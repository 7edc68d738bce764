/*
 * Keeps the JSON type check and the error texts behind `RawValueTable::decode` out of the
 * template, so that its header needs only nlohmann's forward declarations.
 */
#include "Quillfen/Foundation/RawValueTable.h"

#include "core/JsonCoding.h"

#include <nlohmann/json.hpp>

namespace quillfen::detail {

Result<std::string, std::string> rawValueStringFromJson(const nlohmann::json& json)
{
    if (!json.is_string()) {
        return Failure(jsonTypeMismatchMessage("String", json));
    }
    return json.get<std::string>();
}

std::string invalidRawValueMessage(const char* typeName, const std::string& raw)
{
    return std::string("Cannot initialize ") + typeName + " from invalid String value " + raw;
}

} // namespace quillfen::detail
