/*
 * Converts the display kind to and from its stored name and JSON string, and gives its localised
 * title. Both conversions share one name table, so the saved spelling is defined in a single
 * place.
 */
#include "Quillfen/Dashboard/DesktopDisplayContext.h"

#include "Quillfen/Foundation/RawValueTable.h"

#include <QCoreApplication>

namespace quillfen {

namespace {

constexpr auto kContextRaw = RawValueTable<DesktopDisplayContext, 2>::inDeclarationOrder({"primary", "external"});
// Indexed by the enumerator's value, so the order must match the enum. The macro only marks the
// strings for translation; title() looks them up at run time.
constexpr std::array<const char*, 2> kContextTitles{
    QT_TRANSLATE_NOOP("DesktopDisplayContext", "Built-in display"),
    QT_TRANSLATE_NOOP("DesktopDisplayContext", "External display"),
};

} // namespace

std::string_view rawValue(DesktopDisplayContext context)
{
    return kContextRaw.name(context);
}

std::optional<DesktopDisplayContext> desktopDisplayContextFromRawValue(std::string_view raw)
{
    return kContextRaw.value(raw);
}

QString title(DesktopDisplayContext context)
{
    return QCoreApplication::translate("DesktopDisplayContext", kContextTitles[static_cast<std::size_t>(context)]);
}

nlohmann::json toJson(DesktopDisplayContext context)
{
    return std::string(rawValue(context));
}

Result<DesktopDisplayContext, std::string> desktopDisplayContextFromJson(const nlohmann::json& json)
{
    return kContextRaw.decode(json, "DesktopDisplayContext");
}

} // namespace quillfen
