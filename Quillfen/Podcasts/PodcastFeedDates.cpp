// The dates feeds are written with: RFC 822 (RSS, with the variants publishers write) and RFC 3339 / W3C
// date-time (Atom, Dublin Core), each read to an instant.
#include "Quillfen/Podcasts/PodcastFeedParser.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace quillfen {

namespace podcast_feed_dates {

std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

unsigned daysInMonth(std::int64_t year, unsigned month)
{
    static constexpr std::array<unsigned, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Reads the text left to right.
struct Cursor {
    std::string_view text;
    std::size_t at = 0;

    bool done() const { return at >= text.size(); }
    char peek() const { return done() ? '\0' : text[at]; }
    bool literal(char expected)
    {
        if (peek() != expected) {
            return false;
        }
        ++at;
        return true;
    }
    bool anyOf(std::string_view expected)
    {
        if (done() || expected.find(text[at]) == std::string_view::npos) {
            return false;
        }
        ++at;
        return true;
    }
    void spaces()
    {
        while (!done() && (text[at] == ' ' || text[at] == '\t')) {
            ++at;
        }
    }
    // Between `minimum` and `maximum` digits, and how many there were.
    std::optional<int> number(std::size_t minimum, std::size_t maximum, std::size_t* count = nullptr)
    {
        std::size_t digits = 0;
        int value = 0;
        while (at + digits < text.size() && digits < maximum
            && std::isdigit(static_cast<unsigned char>(text[at + digits]))) {
            value = value * 10 + (text[at + digits] - '0');
            ++digits;
        }
        if (digits < minimum) {
            return std::nullopt;
        }
        at += digits;
        if (count) {
            *count = digits;
        }
        return value;
    }
    // A fraction of a second after the point: any number of digits.
    double fraction()
    {
        double value = 0;
        double scale = 0.1;
        while (!done() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            value += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        return value;
    }
    std::string letters()
    {
        std::string word;
        while (!done() && std::isalpha(static_cast<unsigned char>(text[at]))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
            ++at;
        }
        return word;
    }
    // "+hhmm" or "+hh:mm", in seconds east.
    std::optional<int> numericZone()
    {
        const char sign = peek();
        if (sign != '+' && sign != '-') {
            return std::nullopt;
        }
        ++at;
        const auto hours = number(1, 2);
        literal(':');
        const auto minutes = number(2, 2);
        if (!hours || *hours > 23 || (minutes && *minutes > 59)) {
            return std::nullopt;
        }
        const int offset = *hours * 3600 + minutes.value_or(0) * 60;
        return sign == '-' ? -offset : offset;
    }
};

// A zone of an RFC 822 date: numeric, a name (those of RFC 822, of Europe and the North American ones
// without the season) or a military letter; seconds east.
std::optional<int> rfc822Zone(Cursor& cursor)
{
    if (const auto numeric = cursor.numericZone()) {
        return numeric;
    }
    const std::string name = cursor.letters();
    static const std::array<std::pair<std::string_view, int>, 28> names{
        {{"gmt", 0}, {"ut", 0}, {"utc", 0}, {"z", 0}, {"wet", 0}, {"bst", 60}, {"cet", 60}, {"met", 60}, {"west", 60},
            {"cest", 120}, {"mest", 120}, {"eet", 120}, {"eest", 180}, {"ast", -240}, {"adt", -180}, {"at", -240},
            {"est", -300}, {"edt", -240}, {"et", -300}, {"cst", -360}, {"cdt", -300}, {"ct", -360}, {"mst", -420},
            {"mdt", -360}, {"mt", -420}, {"pst", -480}, {"pdt", -420}, {"pt", -480}}};
    for (const auto& [zoneName, minutes] : names) {
        if (name == zoneName) {
            // "GMT+09:00"
            if ((name == "gmt" || name == "utc" || name == "ut") && (cursor.peek() == '+' || cursor.peek() == '-')) {
                return cursor.numericZone();
            }
            return minutes * 60;
        }
    }
    // The military letters: A to M (J left out) are hours west, N to Y hours east.
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'y' && name[0] != 'j') {
        const char letter = name[0];
        if (letter <= 'i') {
            return -(letter - 'a' + 1) * 3600;
        }
        if (letter <= 'm') {
            return -(letter - 'a') * 3600;
        }
        return (letter - 'n' + 1) * 3600;
    }
    return std::nullopt;
}

std::optional<Date> makeDate(
    std::int64_t year, int month, int day, int hour, int minute, int second, double fraction, int zoneOffsetSeconds)
{
    if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > daysInMonth(year, month) || hour > 23
        || minute > 59 || second > 60) {
        return std::nullopt;
    }
    second = std::min(second, 59);
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const double unix
        = static_cast<double>(days) * 86400.0 + hour * 3600 + minute * 60 + second + fraction - zoneOffsetSeconds;
    return Date::fromUnix(unix);
}

// "Tue, 10 Jun 2003 04:00:00 GMT" and the forms publishers write: no weekday or a full one, a one-digit
// day or hour, a full month name, a two-digit year, no seconds, a zone name, a military letter or none.
std::optional<Date> parseRFC822(std::string_view text)
{
    static constexpr std::array<std::string_view, 7> weekdays{
        "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    static constexpr std::array<std::string_view, 12> months{"january", "february", "march", "april", "may", "june",
        "july", "august", "september", "october", "november", "december"};
    // A three-letter abbreviation, a longer start of the name ("Sept") or the whole name.
    const auto names = [](std::string_view word, std::string_view name) {
        return word.size() >= 3 && name.substr(0, word.size()) == word;
    };
    Cursor cursor{text};
    if (std::isalpha(static_cast<unsigned char>(cursor.peek()))) {
        const std::string weekday = cursor.letters();
        if (std::none_of(weekdays.begin(), weekdays.end(), [&](std::string_view day) { return names(weekday, day); })) {
            return std::nullopt;
        }
        cursor.literal(',');
        cursor.spaces();
    }
    const auto day = cursor.number(1, 2);
    if (!day || !cursor.anyOf(" -")) {
        return std::nullopt;
    }
    cursor.spaces();
    const std::string monthName = cursor.letters();
    const auto month
        = std::find_if(months.begin(), months.end(), [&](std::string_view name) { return names(monthName, name); });
    if (month == months.end() || !cursor.anyOf(" -")) {
        return std::nullopt;
    }
    cursor.spaces();
    std::size_t yearDigits = 0;
    auto year = cursor.number(2, 4, &yearDigits);
    if (!year || yearDigits == 3 || !cursor.literal(' ')) {
        return std::nullopt;
    }
    if (yearDigits == 2) {
        *year += *year < 50 ? 2000 : 1900;
    }
    cursor.spaces();
    const auto hour = cursor.number(1, 2);
    const bool colon = cursor.literal(':');
    const auto minute = cursor.number(2, 2);
    if (!hour || !colon || !minute) {
        return std::nullopt;
    }
    int second = 0;
    if (cursor.literal(':')) {
        const auto seconds = cursor.number(2, 2);
        if (!seconds) {
            return std::nullopt;
        }
        second = *seconds;
    }
    cursor.spaces();
    int zone = 0;
    if (!cursor.done()) {
        const auto named = rfc822Zone(cursor);
        if (!named) {
            return std::nullopt;
        }
        zone = *named;
    }
    cursor.spaces();
    if (!cursor.done()) {
        return std::nullopt;
    }
    return makeDate(*year, static_cast<int>(month - months.begin()) + 1, *day, *hour, *minute, second, 0, zone);
}

// RFC 3339 and the W3C date-time forms: "2003-06-10T04:00:00.5Z", "t" and "z" in lower case, a space for
// the "T", a fraction of any length, no seconds, no zone (taken as UTC), a date alone, a year and month.
std::optional<Date> parseRFC3339(std::string_view text)
{
    Cursor cursor{text};
    const auto year = cursor.number(4, 4);
    if (!year) {
        return std::nullopt;
    }
    int month = 1;
    int day = 1;
    if (cursor.literal('-')) {
        const auto m = cursor.number(2, 2);
        if (!m) {
            return std::nullopt;
        }
        month = *m;
        if (cursor.literal('-')) {
            const auto d = cursor.number(2, 2);
            if (!d) {
                return std::nullopt;
            }
            day = *d;
        }
    }
    int hour = 0;
    int minute = 0;
    int second = 0;
    double fraction = 0;
    int zone = 0;
    if (cursor.anyOf("Tt ")) {
        const auto h = cursor.number(2, 2);
        const bool colon = cursor.literal(':');
        const auto m = cursor.number(2, 2);
        if (!h || !colon || !m) {
            return std::nullopt;
        }
        hour = *h;
        minute = *m;
        if (cursor.literal(':')) {
            const auto s = cursor.number(2, 2);
            if (!s) {
                return std::nullopt;
            }
            second = *s;
            if (cursor.anyOf(".,")) {
                if (!std::isdigit(static_cast<unsigned char>(cursor.peek()))) {
                    return std::nullopt;
                }
                fraction = cursor.fraction();
            }
        }
        if (cursor.anyOf("Zz")) {
            zone = 0;
        } else if (!cursor.done()) {
            const auto offset = cursor.numericZone();
            if (!offset) {
                return std::nullopt;
            }
            zone = *offset;
        }
    }
    if (!cursor.done()) {
        return std::nullopt;
    }
    return makeDate(*year, month, day, hour, minute, second, fraction, zone);
}

} // namespace podcast_feed_dates

std::optional<Date> PodcastFeedParser::parseDate(std::string_view text)
{
    const std::string trimmed
        = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
    if (auto date = podcast_feed_dates::parseRFC822(trimmed)) {
        return date;
    }
    return podcast_feed_dates::parseRFC3339(trimmed);
}

} // namespace quillfen
