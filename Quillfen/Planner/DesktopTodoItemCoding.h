#pragma once

#include "Quillfen/Foundation/JsonEncoder.h"
#include "Quillfen/Foundation/UnreadableStoredData.h"
#include "Quillfen/Planner/DesktopTodoItem.h"
#include "core/JsonCoding.h"
#include "core/Result.h"
#include "core/Uuid.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// The stored form of the to-do list: a JSON array of {"id", "text", "isCompleted", "reminderDate"},
// the id as upper-case UUID text and the reminder left out when there is none.
inline nlohmann::json desktopTodoItemToJson(const DesktopTodoItem& item)
{
    JsonEncoder encoder;
    encoder.set("id", item.id.toString(QUuid::WithoutBraces).toUpper().toStdString());
    encoder.set("text", item.text);
    encoder.set("isCompleted", item.isCompleted);
    encoder.setOptional("reminderDate", item.reminderDate);
    return encoder.json();
}

inline Result<DesktopTodoItem, std::string> desktopTodoItemFromJson(const nlohmann::json& json)
{
    if (!json.is_object()) {
        return Failure(jsonTypeMismatchMessage("Dictionary<String, Any>", json));
    }
    JsonDecoder decoder(json);
    const auto id = requiredUuid(decoder, "id");
    auto text = decoder.requiredString("text");
    const auto isCompleted = decoder.requiredBool("isCompleted");
    const auto reminderDate = decoder.optionalDate("reminderDate");
    if (decoder.failed()) {
        return Failure(decoder.errorMessage());
    }
    DesktopTodoItem item;
    item.id = QUuid::fromString(QString::fromStdString(id->toString()));
    item.text = std::move(*text);
    item.isCompleted = *isCompleted;
    item.reminderDate = reminderDate;
    return item;
}

inline std::optional<std::string> encodeDesktopTodoItems(const std::vector<DesktopTodoItem>& items)
{
    nlohmann::json json = nlohmann::json::array();
    for (const DesktopTodoItem& item : items) {
        json.push_back(desktopTodoItemToJson(item));
    }
    auto text = encodeJsonText(json);
    if (!text) {
        return std::nullopt;
    }
    return std::move(text).value();
}

inline Result<std::vector<DesktopTodoItem>, std::string> decodeDesktopTodoItems(const std::string& data)
{
    auto json = parseJsonText(data);
    if (!json) {
        return Failure(json.error());
    }
    return decodeJsonArray<DesktopTodoItem>(json.value(), desktopTodoItemFromJson);
}

// The to-dos of the stored list that read, one by one (text that is not JSON gives none).
inline ReadableElements<DesktopTodoItem> decodeReadableDesktopTodoItems(const std::string& data)
{
    auto json = parseJsonText(data);
    if (!json) {
        return {{}, false};
    }
    return decodeReadableJsonArray<DesktopTodoItem>(json.value(), desktopTodoItemFromJson);
}

} // namespace quillfen
