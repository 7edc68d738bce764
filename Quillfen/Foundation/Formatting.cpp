#include "Quillfen/Foundation/Formatting.h"

#include <QDateTime>
#include <QStringList>

#include <cmath>

namespace quillfen {

QString formatAbbreviatedDuration(double seconds)
{
    if (!(seconds > 0))
        return QStringLiteral("0s");
    const double whole = std::floor(std::min(seconds, 9.0e15));
    auto remaining = static_cast<std::int64_t>(whole);
    const std::int64_t days = remaining / 86400;
    remaining %= 86400;
    const std::int64_t hours = remaining / 3600;
    remaining %= 3600;
    const std::int64_t minutes = remaining / 60;
    const std::int64_t secs = remaining % 60;
    QStringList parts;
    if (days > 0)
        parts << QString::number(days) + QLatin1Char('d');
    if (hours > 0)
        parts << QString::number(hours) + QLatin1Char('h');
    if (minutes > 0)
        parts << QString::number(minutes) + QLatin1Char('m');
    if (secs > 0)
        parts << QString::number(secs) + QLatin1Char('s');
    if (parts.isEmpty())
        return QStringLiteral("0s");
    return parts.join(QLatin1Char(' '));
}

QString formatShortTime(Date date, const QLocale& locale, const QTimeZone& zone)
{
    const auto milliseconds = static_cast<qint64>(std::llround(date.unixTime() * 1000.0));
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(milliseconds, zone);
    // The short style shows hours and minutes; Qt's "C" locale (no LANG set) gives seconds as well.
    const QString format
        = locale.language() == QLocale::C ? QStringLiteral("HH:mm") : locale.timeFormat(QLocale::ShortFormat);
    return locale.toString(moment.time(), format);
}

QString formatDecimal(double value, int fractionDigits, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(value, 'f', fractionDigits);
}

QString formatInteger(std::int64_t value, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(static_cast<qlonglong>(value));
}

QString formatCount(std::int64_t count, const QString& one, const QString& many, const QLocale& locale)
{
    const QString& text = count == 1 ? one : many;
    return text.contains(QLatin1String("%1")) ? text.arg(locale.toString(static_cast<qlonglong>(count))) : text;
}

std::string formatCount(std::int64_t count, const std::string& one, const std::string& many)
{
    std::string text = count == 1 ? one : many;
    const auto slot = text.find("%1");
    if (slot != std::string::npos)
        text.replace(slot, 2, std::to_string(count));
    return text;
}

} // namespace quillfen
