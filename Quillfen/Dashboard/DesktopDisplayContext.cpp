#include "Quillfen/Dashboard/DesktopDisplayContext.h"

#include "Quillfen/Dashboard/RawValueTable.h"

#include <QCoreApplication>

namespace quillfen {

namespace {

constexpr std::array<std::string_view, 2> kContextRaw{"primary", "external"};
constexpr std::array<const char*, 2> kContextTitles{
    QT_TRANSLATE_NOOP("DesktopDisplayContext", "Built-in display"),
    QT_TRANSLATE_NOOP("DesktopDisplayContext", "External display"),
};

} // namespace

std::string_view rawValue(DesktopDisplayContext context)
{
    return kContextRaw[static_cast<std::size_t>(context)];
}

std::optional<DesktopDisplayContext> desktopDisplayContextFromRawValue(std::string_view raw)
{
    return detail::enumFromRawValue<DesktopDisplayContext>(kContextRaw, raw);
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
    return detail::enumFromJson<DesktopDisplayContext>(kContextRaw, "DesktopDisplayContext", json);
}

} // namespace quillfen
