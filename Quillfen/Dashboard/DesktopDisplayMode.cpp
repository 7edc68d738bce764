/*
 * Converts the display mode to and from its stored name and JSON string, gives its localised
 * title, and decides which displays carry a dashboard. The names are saved data, while the titles
 * can be reworded freely.
 */
#include "Quillfen/Dashboard/DesktopDisplayMode.h"

#include "Quillfen/Foundation/RawValueTable.h"

#include <QCoreApplication>

namespace quillfen {

namespace {

constexpr auto kModeRaw
    = RawValueTable<DesktopDisplayMode, 4>::inDeclarationOrder({"builtInOnly", "mirror", "externalOnly", "separate"});
// Must stay in the enum's order, as title() uses the enumerator's value as the index.
constexpr std::array<const char*, 4> kModeTitles{
    QT_TRANSLATE_NOOP("DesktopDisplayMode", "Built-in display only"),
    QT_TRANSLATE_NOOP("DesktopDisplayMode", "Mirror on external displays"),
    QT_TRANSLATE_NOOP("DesktopDisplayMode", "External display only"),
    QT_TRANSLATE_NOOP("DesktopDisplayMode", "Different layout on external displays"),
};

} // namespace

std::string_view rawValue(DesktopDisplayMode mode)
{
    return kModeRaw.name(mode);
}

std::optional<DesktopDisplayMode> desktopDisplayModeFromRawValue(std::string_view raw)
{
    return kModeRaw.value(raw);
}

QString title(DesktopDisplayMode mode)
{
    return QCoreApplication::translate("DesktopDisplayMode", kModeTitles[static_cast<std::size_t>(mode)]);
}

nlohmann::json toJson(DesktopDisplayMode mode)
{
    return std::string(rawValue(mode));
}

Result<DesktopDisplayMode, std::string> desktopDisplayModeFromJson(const nlohmann::json& json)
{
    return kModeRaw.decode(json, "DesktopDisplayMode");
}

bool carriesDashboard(DesktopDisplayMode mode, DesktopDisplayContext context, bool externalDisplayConnected)
{
    if (context == DesktopDisplayContext::primary) {
        return mode != DesktopDisplayMode::externalOnly || !externalDisplayConnected;
    }
    // The connection flag plays no part for an external display: externalOnly with no external
    // display connected yields true for both kinds, and builtInOnly yields false here either way.
    return mode != DesktopDisplayMode::builtInOnly;
}

} // namespace quillfen
