#include "Quillfen/Dashboard/DesktopDisplayMode.h"

#include "core/JsonCoding.h"

#include <QCoreApplication>

namespace quillfen {

namespace {

constexpr std::array<std::string_view, 4> kModeRaw{"builtInOnly", "mirror", "externalOnly", "separate"};
constexpr std::array<const char*, 4> kModeTitles{
    QT_TRANSLATE_NOOP("DesktopDisplayMode", "Built-in display only"),
    QT_TRANSLATE_NOOP("DesktopDisplayMode", "Mirror on external displays"),
    QT_TRANSLATE_NOOP("DesktopDisplayMode", "External display only"),
    QT_TRANSLATE_NOOP("DesktopDisplayMode", "Different layout on external displays"),
};

constexpr std::array<std::string_view, 2> kContextRaw{"primary", "external"};
constexpr std::array<const char*, 2> kContextTitles{
    QT_TRANSLATE_NOOP("DesktopDisplayContext", "Built-in display"),
    QT_TRANSLATE_NOOP("DesktopDisplayContext", "External display"),
};

template <typename Enum, std::size_t N>
std::optional<Enum> fromRaw(const std::array<std::string_view, N>& table, std::string_view raw)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i] == raw) {
            return static_cast<Enum>(i);
        }
    }
    return std::nullopt;
}

template <typename Enum, std::size_t N>
Result<Enum, std::string> fromJson(const std::array<std::string_view, N>& table, const char* typeName,
                                   const nlohmann::json& json)
{
    if (!json.is_string()) {
        return Failure(jsonTypeMismatchMessage("String", json));
    }
    const auto& raw = json.get_ref<const std::string&>();
    if (const auto value = fromRaw<Enum>(table, raw)) {
        return *value;
    }
    return Failure(std::string("Cannot initialize ") + typeName + " from invalid String value " + raw);
}

} // namespace

std::string_view rawValue(DesktopDisplayMode mode) { return kModeRaw[static_cast<std::size_t>(mode)]; }

std::optional<DesktopDisplayMode> desktopDisplayModeFromRawValue(std::string_view raw)
{
    return fromRaw<DesktopDisplayMode>(kModeRaw, raw);
}

QString title(DesktopDisplayMode mode)
{
    return QCoreApplication::translate("DesktopDisplayMode", kModeTitles[static_cast<std::size_t>(mode)]);
}

nlohmann::json toJson(DesktopDisplayMode mode) { return std::string(rawValue(mode)); }

Result<DesktopDisplayMode, std::string> desktopDisplayModeFromJson(const nlohmann::json& json)
{
    return fromJson<DesktopDisplayMode>(kModeRaw, "DesktopDisplayMode", json);
}

bool carriesDashboard(DesktopDisplayMode mode, DesktopDisplayContext context, bool externalDisplayConnected)
{
    if (context == DesktopDisplayContext::primary) {
        return mode != DesktopDisplayMode::externalOnly || !externalDisplayConnected;
    }
    return mode != DesktopDisplayMode::builtInOnly;
}

std::string_view rawValue(DesktopDisplayContext context) { return kContextRaw[static_cast<std::size_t>(context)]; }

std::optional<DesktopDisplayContext> desktopDisplayContextFromRawValue(std::string_view raw)
{
    return fromRaw<DesktopDisplayContext>(kContextRaw, raw);
}

QString title(DesktopDisplayContext context)
{
    return QCoreApplication::translate("DesktopDisplayContext", kContextTitles[static_cast<std::size_t>(context)]);
}

nlohmann::json toJson(DesktopDisplayContext context) { return std::string(rawValue(context)); }

Result<DesktopDisplayContext, std::string> desktopDisplayContextFromJson(const nlohmann::json& json)
{
    return fromJson<DesktopDisplayContext>(kContextRaw, "DesktopDisplayContext", json);
}

} // namespace quillfen
