/*
 * Keeps the stored name, title, scale and named size of each text size in one table, which the
 * lookups read by enumerator value. The two reverse lookups, from a stored name and from a scale,
 * walk allAppFontSizes instead.
 */
#include "Quillfen/Foundation/AppFontSize.h"

#include <QCoreApplication>

#include <cmath>
#include <cstddef>

namespace quillfen {

namespace {

struct SizeInfo {
    std::string_view raw;
    const char* title;
    double scale;
    DynamicTypeSize dynamicType;
};

// Rows must stand in the order of AppFontSize, because info() uses the enumerator as the index.
// The "AppFontSize" context must also match the one in displayName, or the translation is not
// found.
constexpr std::array<SizeInfo, 4> kSizes{{
    {"small", QT_TRANSLATE_NOOP("AppFontSize", "Small"), 0.88, DynamicTypeSize::medium},
    {"standard", QT_TRANSLATE_NOOP("AppFontSize", "Standard"), 1.0, DynamicTypeSize::large},
    {"large", QT_TRANSLATE_NOOP("AppFontSize", "Large"), 1.18, DynamicTypeSize::xxLarge},
    {"extraLarge", QT_TRANSLATE_NOOP("AppFontSize", "Extra Large"), 1.36, DynamicTypeSize::xxxLarge},
}};

const SizeInfo& info(AppFontSize size)
{
    return kSizes[static_cast<std::size_t>(size)];
}

} // namespace

std::string_view rawValue(AppFontSize size)
{
    return info(size).raw;
}

std::optional<AppFontSize> appFontSizeFromRawValue(std::string_view raw)
{
    for (const AppFontSize size : allAppFontSizes) {
        if (info(size).raw == raw) {
            return size;
        }
    }
    return std::nullopt;
}

QString displayName(AppFontSize size)
{
    return QCoreApplication::translate("AppFontSize", info(size).title);
}

double scale(AppFontSize size)
{
    return info(size).scale;
}

DynamicTypeSize dynamicTypeSize(AppFontSize size)
{
    return info(size).dynamicType;
}

AppFontSize appFontSizeNearestToScale(double factor)
{
    AppFontSize best = AppFontSize::small;
    double bestDistance = std::fabs(factor - scale(best));
    for (const AppFontSize size : allAppFontSizes) {
        const double distance = std::fabs(factor - scale(size));
        // For 1.3 the distances are 0.42, 0.3, 0.12 and 0.06, so extraLarge wins. The strict
        // comparison keeps the earlier size on a tie, and leaves small for NaN.
        if (distance < bestDistance) {
            best = size;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace quillfen
