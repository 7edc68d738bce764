/*
 * Describes, lists and searches world-clock zones and judges local times, using Qt's time-zone
 * tables. An identifier is checked by isValidClockTimeZoneIdentifier before a zone is built from
 * it for a label or a match, and clockDateTime gives the local time that the label, matching,
 * rounding and call-time code reads. The catalogue is built and sorted once and then shared by the
 * searches, while matching recomputes labels for the current moment, so offsets follow daylight
 * saving although the order stays as first built.
 */
#include "Quillfen/SystemCards/ClockTimeZones.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace quillfen {

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

bool isValidClockTimeZoneIdentifier(const std::string& identifier)
{
    if (identifier.empty()) {
        return false;
    }
    // The system's own zone counts even where the zone tables leave its name out ("Etc/UTC").
    const QByteArray id = QByteArray::fromStdString(identifier);
    return QTimeZone::isTimeZoneIdAvailable(id) || (id == QTimeZone::systemTimeZoneId() && QTimeZone(id).isValid());
}

// Takes the first suggestion that is valid and not yet listed: with the current zone Asia/Tokyo
// already in use, that is America/Los_Angeles.
std::string defaultWorldClockZones(const std::vector<std::string>& clockList)
{
    const std::string current = currentTimeZoneIdentifier();
    const std::vector<std::string> suggestions = {current, "America/Los_Angeles", "America/New_York", "Europe/London",
        "Asia/Tokyo", "Asia/Singapore", "Australia/Sydney"};
    for (const std::string& suggestion : suggestions) {
        if (isValidClockTimeZoneIdentifier(suggestion)
            && std::find(clockList.begin(), clockList.end(), suggestion) == clockList.end()) {
            return suggestion;
        }
    }
    return current;
}

// "America/Argentina/Buenos_Aires" gives "Buenos Aires"; "/" splits into nothing and comes back
// unchanged.
std::string clockCityName(const std::string& identifier)
{
    const QStringList pieces = qs(identifier).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) {
        return identifier;
    }
    QString city = pieces.last();
    return city.replace(QLatin1Char('_'), QLatin1Char(' ')).toStdString();
}

std::string timeZoneOffsetLabel(const std::string& identifier, Date at)
{
    const std::string city = clockCityName(identifier);
    if (!isValidClockTimeZoneIdentifier(identifier)) {
        return city;
    }
    const QTimeZone zone(QByteArray::fromStdString(identifier));
    // Taken for the given instant, so New York reads GMT−5 in winter and GMT−4 in summer.
    const int offset = zone.offsetFromUtc(clockDateTime(at, zone));
    const char* sign = offset >= 0 ? "+" : "\u2212";
    // Hours and minutes are split from the magnitude, so the sign appears once: an offset of
    // -12600 s gives 3 and 30, shown as "GMT−3:30".
    const int magnitude = std::abs(offset);
    const int hours = magnitude / 3600;
    const int minutes = (magnitude / 60) % 60;
    std::string text = "GMT" + std::string(sign) + std::to_string(hours);
    if (minutes != 0) {
        text += (minutes < 10 ? ":0" : ":") + std::to_string(minutes);
    }
    return city + " \u00B7 " + text;
}

std::string timeZoneOffsetLabel(const std::string& identifier)
{
    return timeZoneOffsetLabel(identifier, Date::now());
}

const std::vector<std::string>& allClockTimeZoneIdentifiers()
{
    // A function-local static: its initialisation is safe when several threads arrive first at once.
    static const std::vector<std::string> catalogue = [] {
        const Date at = Date::now();
        std::vector<std::string> identifiers;
        for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) {
            identifiers.push_back(id.toStdString());
        }
        // The system's own zone is known even where the zone tables leave its name out ("Etc/UTC"),
        // so that a clock set to it shows it in its picker.
        const std::string current = currentTimeZoneIdentifier();
        if (isValidClockTimeZoneIdentifier(current)
            && std::find(identifiers.begin(), identifiers.end(), current) == identifiers.end()) {
            identifiers.push_back(current);
        }
        std::vector<QString> labels;
        for (const std::string& identifier : identifiers) {
            labels.push_back(qs(timeZoneOffsetLabel(identifier, at)));
        }
        QCollator collator{QLocale()};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(true);
        // Sorts positions rather than the strings, because labels and identifiers are parallel
        // vectors and must stay paired; each label is built once instead of at every comparison.
        std::vector<std::size_t> order(identifiers.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return collator.compare(labels[a], labels[b]) < 0; });
        std::vector<std::string> sorted;
        sorted.reserve(order.size());
        for (const std::size_t index : order) {
            sorted.push_back(identifiers[index]);
        }
        return sorted;
    }();
    return catalogue;
}

// Joins the identifier, label and names into one text and looks for each token in it, so tokens
// may come in any order and from different names: "gmt+9" and "asia" both hit Asia/Tokyo. An empty
// token list matches.
bool clockTimeZoneMatches(const std::string& identifier, const std::vector<std::string>& tokens, Date at)
{
    QStringList texts{qs(identifier), qs(identifier).replace(QLatin1Char('_'), QLatin1Char(' ')),
        qs(timeZoneOffsetLabel(identifier, at))};
    if (isValidClockTimeZoneIdentifier(identifier)) {
        const QTimeZone zone(QByteArray::fromStdString(identifier));
        const QLocale locale;
        for (const QString& text : {zone.displayName(QTimeZone::GenericTime, QTimeZone::LongName, locale),
                 zone.displayName(QTimeZone::StandardTime, QTimeZone::LongName, locale),
                 zone.abbreviation(clockDateTime(at, zone))}) {
            if (!text.isEmpty()) {
                texts.push_back(text);
            }
        }
    }
    // Form C makes a precomposed accent equal to the same letter followed by a combining mark; the
    // tokens get the same treatment.
    const QString joined = texts.join(QLatin1Char(' ')).normalized(QString::NormalizationForm_C);
    return std::all_of(tokens.begin(), tokens.end(), [&joined](const std::string& token) {
        return joined.contains(qs(token).normalized(QString::NormalizationForm_C), Qt::CaseInsensitive);
    });
}

bool clockTimeZoneMatches(const std::string& identifier, const std::vector<std::string>& tokens)
{
    return clockTimeZoneMatches(identifier, tokens, Date::now());
}

std::vector<std::string> clockTimeZoneSearchResults(const std::string& query)
{
    const QStringList pieces
        = qs(query).trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const std::vector<std::string>& catalogue = allClockTimeZoneIdentifiers();
    if (pieces.isEmpty()) {
        return catalogue;
    }
    std::vector<std::string> tokens;
    for (const QString& piece : pieces) {
        tokens.push_back(piece.toStdString());
    }
    // Fixed for the whole scan, so a daylight-saving change midway cannot mix offsets.
    const Date at = Date::now();
    std::vector<std::string> results;
    for (const std::string& identifier : catalogue) {
        if (clockTimeZoneMatches(identifier, tokens, at)) {
            results.push_back(identifier);
        }
    }
    return results;
}

QDateTime clockDateTime(Date instant, const QTimeZone& zone)
{
    // Rounds because the floating-point product can fall just under a whole millisecond, which
    // truncation would lose.
    return QDateTime::fromMSecsSinceEpoch(std::llround(instant.unixTime() * 1000.0), zone);
}

// Counts half-hour steps from the local hour, since in a zone at GMT+5:30 hours start at half past
// in UTC. At 10:15:00 intoHour is 900, and 900 / 1800 is 0.5, which rounds to 1 and gives 10:30;
// 10:44:59 still gives 10:30 and 10:45:00 gives 11:00. An invalid zone returns the instant
// untouched.
Date roundedToNearestHalfHour(Date instant, const QTimeZone& zone)
{
    if (!zone.isValid()) {
        return instant;
    }
    const QTime local = clockDateTime(instant, zone).time();
    if (!local.isValid()) {
        return instant;
    }
    // Seconds since the start of the local hour, the fraction of the instant included.
    const double wholeSeconds = std::floor(instant.unixTime());
    const double intoHour = local.minute() * 60.0 + local.second() + (instant.unixTime() - wholeSeconds);
    const Date hourStart = instant - intoHour;
    const double steps = std::round(intoHour / 1800.0);
    return hourStart + steps * 1800.0;
}

bool isGoodTimeForCall(Date instant, const QTimeZone& zone)
{
    if (!zone.isValid()) {
        return true;
    }
    const QTime local = clockDateTime(instant, zone).time();
    if (!local.isValid()) {
        return true;
    }
    // Fractions of a second are dropped, and both limits below are exclusive: 01:00:00 is 3600 and
    // 08:00:00 is 28800, so each still counts as good.
    const int secondsIntoDay = local.hour() * 3600 + local.minute() * 60 + local.second();
    return !(secondsIntoDay > 3600 && secondsIntoDay < 8 * 3600);
}

} // namespace quillfen
