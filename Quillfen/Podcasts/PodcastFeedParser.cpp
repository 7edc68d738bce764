#include "Quillfen/Podcasts/PodcastFeedParser.h"

#include <QCoreApplication>
#include <QString>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace quillfen {

namespace {

QString qstring(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<std::string> httpURL(const QString& text)
{
    return podcastWebURL(text.toStdString());
}

// "href" when present (even when it is not a URL), else "url".
std::optional<std::string> imageURL(const QXmlStreamAttributes& attributes)
{
    QString value;
    bool found = false;
    for (const auto& attribute : attributes) {
        if (attribute.qualifiedName() == QLatin1String("href")) {
            value = attribute.value().toString();
            found = true;
            break;
        }
    }
    if (!found) {
        for (const auto& attribute : attributes) {
            if (attribute.qualifiedName() == QLatin1String("url")) {
                value = attribute.value().toString();
                break;
            }
        }
    }
    return httpURL(value);
}

std::optional<QString> attribute(const QXmlStreamAttributes& attributes, QLatin1String name)
{
    for (const auto& entry : attributes) {
        if (entry.qualifiedName() == name) {
            return entry.value().toString();
        }
    }
    return std::nullopt;
}

struct DraftEpisode {
    QString guid;
    QString title;
    std::optional<std::string> descriptionText;
    std::optional<std::string> audioURL;
    std::optional<std::string> artworkURL;
    std::optional<Date> publishedAt;
    std::optional<double> duration;
};

class FeedHandler {
public:
    void startElement(const QString& name, const QXmlStreamAttributes& attributes)
    {
        m_text.clear();
        const std::string local = PodcastFeedParser::localName(name.toStdString());
        if (local == "item" || local == "entry") {
            m_insideItem = true;
            m_draft = DraftEpisode{};
            return;
        }
        if (m_insideItem) {
            if (local == "enclosure") {
                if (const auto url = attribute(attributes, QLatin1String("url"));
                    url && podcastFormsURL(url->toStdString())) {
                    m_draft.audioURL = url->toStdString();
                    return;
                }
            }
            if (local == "link") {
                const auto rel = attribute(attributes, QLatin1String("rel"));
                const auto href = attribute(attributes, QLatin1String("href"));
                if (rel == QStringLiteral("enclosure") && href && podcastFormsURL(href->toStdString())) {
                    m_draft.audioURL = href->toStdString();
                    return;
                }
            }
            if (local == "image" || local == "thumbnail") {
                if (auto url = imageURL(attributes)) {
                    m_draft.artworkURL = std::move(url);
                    return;
                }
            }
            if (local == "content") {
                const auto medium = attribute(attributes, QLatin1String("medium"));
                if (medium && medium->toLower() == QLatin1String("image")) {
                    if (auto url = imageURL(attributes)) {
                        m_draft.artworkURL = std::move(url);
                    }
                }
            }
            return;
        }
        if (local == "image") {
            if (auto url = imageURL(attributes)) {
                m_channelArtworkURL = std::move(url);
            }
        }
    }

    void characters(QStringView text) { m_text.append(text); }

    void endElement(const QString& name)
    {
        const QString value = m_text.trimmed();
        m_text.clear();
        const std::string local = PodcastFeedParser::localName(name.toStdString());
        if (m_insideItem) {
            if (local == "title") {
                if (m_draft.title.isEmpty() && !value.isEmpty()) {
                    m_draft.title = value;
                }
            } else if (local == "description" || local == "summary" || local == "encoded") {
                if (!m_draft.descriptionText && !value.isEmpty()) {
                    std::string cleaned = PodcastFeedParser::cleanHTML(value.toStdString());
                    if (!cleaned.empty()) {
                        m_draft.descriptionText = std::move(cleaned);
                    }
                }
            } else if (local == "guid" || local == "id") {
                m_draft.guid = value;
            } else if (local == "pubdate" || local == "published" || local == "updated") {
                m_draft.publishedAt = PodcastFeedParser::parseDate(value.toStdString());
            } else if (local == "duration") {
                m_draft.duration = PodcastFeedParser::parseDuration(value.toStdString());
            } else if (local == "item" || local == "entry") {
                finishEpisode();
            }
            return;
        }
        if (local == "title") {
            if (m_channelTitle.isEmpty()) {
                m_channelTitle = value;
            }
        } else if (local == "author" || local == "creator") {
            if (m_channelAuthor.isEmpty()) {
                m_channelAuthor = value;
            }
        } else if (local == "url") {
            if (!m_channelArtworkURL) {
                m_channelArtworkURL = httpURL(value);
            }
        }
    }

    ParsedPodcastFeed result()
    {
        std::stable_sort(m_episodes.begin(), m_episodes.end(), [](const PodcastEpisode& a, const PodcastEpisode& b) {
            if (!a.publishedAt) {
                return false;
            }
            return !b.publishedAt || a.publishedAt->sinceReference > b.publishedAt->sinceReference;
        });
        ParsedPodcastFeed feed;
        feed.title = m_channelTitle.isEmpty()
            ? QCoreApplication::translate("PodcastFeedParser", "Untitled Podcast").toStdString()
            : m_channelTitle.toStdString();
        feed.author = m_channelAuthor.toStdString();
        feed.artworkURL = m_channelArtworkURL;
        feed.episodes = std::move(m_episodes);
        return feed;
    }

    bool hasEpisodes() const { return !m_episodes.empty(); }

private:
    void finishEpisode()
    {
        DraftEpisode draft = std::exchange(m_draft, DraftEpisode{});
        m_insideItem = false;
        if (!draft.audioURL) {
            return;
        }
        const std::string scheme = podcastURLScheme(*draft.audioURL);
        if (scheme != "http" && scheme != "https") {
            return;
        }
        PodcastEpisode episode;
        episode.id = draft.guid.isEmpty() ? *draft.audioURL : draft.guid.toStdString();
        episode.title = draft.title.isEmpty()
            ? QCoreApplication::translate("PodcastFeedParser", "Untitled Episode").toStdString()
            : draft.title.toStdString();
        episode.descriptionText = std::move(draft.descriptionText);
        episode.audioURL = std::move(*draft.audioURL);
        episode.artworkURL = std::move(draft.artworkURL);
        episode.publishedAt = draft.publishedAt;
        episode.duration = draft.duration;
        m_episodes.push_back(std::move(episode));
    }

    QString m_text;
    bool m_insideItem = false;
    DraftEpisode m_draft;
    QString m_channelTitle;
    QString m_channelAuthor;
    std::optional<std::string> m_channelArtworkURL;
    std::vector<PodcastEpisode> m_episodes;
};

// MARK: Entities

// Calls `found` with the name of every reference "&name;" in the text, wherever it stands (character
// references "&#...;" are left out).
void forEachReference(std::string_view text, const std::function<bool(std::string_view)>& found)
{
    constexpr std::size_t longestName = 256;
    for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
        const std::size_t end = text.find_first_of(";&< \t\r\n", at + 1);
        if (end == std::string_view::npos || text[end] != ';' || end == at + 1 || end - at - 1 > longestName
            || text[at + 1] == '#') {
            continue;
        }
        if (!found(text.substr(at + 1, end - at - 1))) {
            return;
        }
    }
}

// How long the document becomes when each reference to a declared entity is replaced by the entity's
// text, nested references followed: the document's own length plus the length of every expansion.
// References are counted wherever they stand (also in comments and CDATA), so the figure is never too
// low. Stops counting above `most`.
std::uint64_t expandedLength(
    std::string_view data, const QXmlStreamEntityDeclarations& declarations, std::uint64_t most)
{
    std::map<std::string, std::string, std::less<>> values;
    for (const auto& declaration : declarations) {
        const QString name = declaration.name().toString();
        // The five predefined entities cannot be declared otherwise.
        if (name == QLatin1String("lt") || name == QLatin1String("gt") || name == QLatin1String("amp")
            || name == QLatin1String("apos") || name == QLatin1String("quot")) {
            continue;
        }
        values.emplace(name.toStdString(), declaration.value().toString().toStdString());
    }
    std::map<std::string, std::uint64_t, std::less<>> lengths;
    // An entity's text with its own references expanded; a loop counts as too long (the reader refuses
    // it anyway).
    std::function<std::uint64_t(std::string_view, int)> lengthOf = [&](std::string_view name, int depth) {
        const auto value = values.find(name);
        if (value == values.end()) {
            return std::uint64_t{0};
        }
        if (const auto known = lengths.find(name); known != lengths.end()) {
            return known->second;
        }
        if (depth > 32) {
            return most + 1;
        }
        std::uint64_t length = value->second.size();
        forEachReference(value->second, [&](std::string_view inner) {
            length = std::min(length + lengthOf(inner, depth + 1), most + 1);
            return length <= most;
        });
        lengths.emplace(std::string(name), length);
        return length;
    };
    std::uint64_t total = data.size();
    if (values.empty()) {
        return total;
    }
    forEachReference(data, [&](std::string_view name) {
        total = std::min(total + lengthOf(name, 0), most + 1);
        return total <= most;
    });
    return total;
}

// MARK: Dates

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
    bool literal(std::string_view expected)
    {
        if (text.substr(at, expected.size()) != expected) {
            return false;
        }
        at += expected.size();
        return true;
    }
    // Between `minimum` and `maximum` digits.
    std::optional<int> number(std::size_t minimum, std::size_t maximum)
    {
        std::size_t count = 0;
        int value = 0;
        while (at + count < text.size() && count < maximum && text[at + count] >= '0' && text[at + count] <= '9') {
            value = value * 10 + (text[at + count] - '0');
            ++count;
        }
        if (count < minimum) {
            return std::nullopt;
        }
        at += count;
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
    // "+hhmm", "+hh:mm" or "Z"/"GMT"/"UT"/"UTC" and the North American zone names; seconds east.
    std::optional<int> zone(bool allowNames)
    {
        if (done()) {
            return std::nullopt;
        }
        const char sign = text[at];
        if (sign == '+' || sign == '-') {
            ++at;
            const auto hours = number(2, 2);
            literal(":");
            const auto minutes = number(2, 2);
            if (!hours || !minutes || *hours > 23 || *minutes > 59) {
                return std::nullopt;
            }
            const int offset = *hours * 3600 + *minutes * 60;
            return sign == '-' ? -offset : offset;
        }
        if (literal("Z")) {
            return 0;
        }
        if (!allowNames) {
            return std::nullopt;
        }
        const std::string name = letters();
        static const std::array<std::pair<const char*, int>, 11> names{{{"gmt", 0}, {"ut", 0}, {"utc", 0}, {"est", -5},
            {"edt", -4}, {"cst", -6}, {"cdt", -5}, {"mst", -7}, {"mdt", -6}, {"pst", -8}, {"pdt", -7}}};
        for (const auto& [zoneName, hours] : names) {
            if (name == zoneName) {
                if (name == "gmt" || name == "utc") {
                    // "GMT+09:00"
                    if (!done() && (text[at] == '+' || text[at] == '-')) {
                        return zone(false);
                    }
                }
                return hours * 3600;
            }
        }
        return std::nullopt;
    }
};

std::optional<Date> makeDate(
    std::int64_t year, int month, int day, int hour, int minute, int second, double fraction, int zoneOffsetSeconds)
{
    if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > daysInMonth(year, month) || hour > 23
        || minute > 59 || second > 59) {
        return std::nullopt;
    }
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const double unix
        = static_cast<double>(days) * 86400.0 + hour * 3600 + minute * 60 + second + fraction - zoneOffsetSeconds;
    return Date::fromUnix(unix);
}

std::optional<Date> parseRFC822(std::string_view text)
{
    static constexpr std::array<std::string_view, 7> weekdays{"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    static constexpr std::array<std::string_view, 12> months{
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    Cursor cursor{text};
    const std::string weekday = cursor.letters();
    if (std::find(weekdays.begin(), weekdays.end(), weekday) == weekdays.end() || !cursor.literal(", ")) {
        return std::nullopt;
    }
    const auto day = cursor.number(1, 2);
    if (!day || !cursor.literal(" ")) {
        return std::nullopt;
    }
    const std::string monthName = cursor.letters();
    const auto month = std::find(months.begin(), months.end(), monthName);
    if (month == months.end() || !cursor.literal(" ")) {
        return std::nullopt;
    }
    const auto year = cursor.number(4, 4);
    if (!year || !cursor.literal(" ")) {
        return std::nullopt;
    }
    const auto hour = cursor.number(2, 2);
    const bool colon1 = cursor.literal(":");
    const auto minute = cursor.number(2, 2);
    const bool colon2 = cursor.literal(":");
    const auto second = cursor.number(2, 2);
    if (!hour || !colon1 || !minute || !colon2 || !second || !cursor.literal(" ")) {
        return std::nullopt;
    }
    const auto zone = cursor.zone(true);
    if (!zone || !cursor.done()) {
        return std::nullopt;
    }
    return makeDate(*year, static_cast<int>(month - months.begin()) + 1, *day, *hour, *minute, *second, 0, *zone);
}

std::optional<Date> parseRFC3339(std::string_view text)
{
    Cursor cursor{text};
    const auto year = cursor.number(4, 4);
    const bool dash1 = cursor.literal("-");
    const auto month = cursor.number(2, 2);
    const bool dash2 = cursor.literal("-");
    const auto day = cursor.number(2, 2);
    const bool t = cursor.literal("T");
    const auto hour = cursor.number(2, 2);
    const bool colon1 = cursor.literal(":");
    const auto minute = cursor.number(2, 2);
    const bool colon2 = cursor.literal(":");
    const auto second = cursor.number(2, 2);
    if (!year || !dash1 || !month || !dash2 || !day || !t || !hour || !colon1 || !minute || !colon2 || !second) {
        return std::nullopt;
    }
    double fraction = 0;
    if (cursor.literal(".")) {
        const auto milliseconds = cursor.number(3, 3);
        if (!milliseconds) {
            return std::nullopt;
        }
        fraction = *milliseconds / 1000.0;
    }
    const auto zone = cursor.zone(false);
    if (!zone || !cursor.done()) {
        return std::nullopt;
    }
    return makeDate(*year, *month, *day, *hour, *minute, *second, fraction, *zone);
}

// Optional sign, digits with an optional fraction, optional exponent; nothing else.
std::optional<double> decimalNumber(std::string_view text)
{
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const std::string_view body = text.substr(at);
    if (body.empty() || body[0] == '+' || body[0] == '-') {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error]
        = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (error != std::errc() || end != body.data() + body.size()) {
        return std::nullopt;
    }
    // from_chars reads "inf" and "nan"; a number needs a digit.
    if (std::none_of(body.begin(), body.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    for (const char c : body) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) {
            return std::nullopt;
        }
    }
    return negative ? -value : value;
}

} // namespace

std::string PodcastFeedParser::localName(std::string_view name)
{
    std::string last;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t colon = name.find(':', start);
        const std::size_t end = colon == std::string_view::npos ? name.size() : colon;
        if (end > start) {
            last = std::string(name.substr(start, end - start));
        }
        if (colon == std::string_view::npos) {
            break;
        }
        start = colon + 1;
    }
    if (last.empty()) {
        last = std::string(name);
    }
    return QString::fromStdString(last).toLower().toStdString();
}

std::optional<Date> PodcastFeedParser::parseDate(std::string_view text)
{
    const std::string trimmed = qstring(text).trimmed().toStdString();
    if (auto date = parseRFC822(trimmed)) {
        return date;
    }
    return parseRFC3339(trimmed);
}

std::optional<double> PodcastFeedParser::parseDuration(std::string_view text)
{
    const std::string trimmed = qstring(text).trimmed().toStdString();
    std::optional<double> seconds;
    if (auto plain = decimalNumber(trimmed)) {
        seconds = plain;
    } else {
        std::vector<double> numbers;
        std::size_t start = 0;
        while (start <= trimmed.size()) {
            const std::size_t colon = trimmed.find(':', start);
            const std::size_t end = colon == std::string::npos ? trimmed.size() : colon;
            if (end > start) {
                if (auto number = decimalNumber(std::string_view(trimmed).substr(start, end - start))) {
                    numbers.push_back(*number);
                }
            }
            if (colon == std::string::npos) {
                break;
            }
            start = colon + 1;
        }
        if (numbers.size() == 2) {
            seconds = numbers[0] * 60 + numbers[1];
        } else if (numbers.size() == 3) {
            seconds = numbers[0] * 3600 + numbers[1] * 60 + numbers[2];
        }
    }
    // A duration that is not finite could not be stored with the restart record.
    if (seconds && !std::isfinite(*seconds)) {
        return std::nullopt;
    }
    return seconds;
}

std::string PodcastFeedParser::cleanHTML(std::string_view html)
{
    const QString input = qstring(html);
    QString untagged;
    untagged.reserve(input.size());
    for (qsizetype i = 0; i < input.size();) {
        if (input[i] == QLatin1Char('<')) {
            const qsizetype close = input.indexOf(QLatin1Char('>'), i + 1);
            if (close > i + 1) {
                untagged.append(QLatin1Char(' '));
                i = close + 1;
                continue;
            }
        }
        untagged.append(input[i]);
        ++i;
    }
    untagged.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    untagged.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    untagged.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    untagged.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    untagged.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    untagged.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    untagged.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    QString collapsed;
    collapsed.reserve(untagged.size());
    bool inSpace = false;
    for (const QChar c : untagged) {
        if (c.isSpace()) {
            if (!inSpace) {
                collapsed.append(QLatin1Char(' '));
            }
            inSpace = true;
        } else {
            collapsed.append(c);
            inSpace = false;
        }
    }
    return collapsed.trimmed().toStdString();
}

Result<ParsedPodcastFeed, PodcastCatcherError> PodcastFeedParser::parse(std::string_view data)
{
    QXmlStreamReader reader(QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size())));
    reader.setNamespaceProcessing(false);
    reader.setEntityExpansionLimit(entityExpansionLimit);
    FeedHandler handler;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > maximumDepth) {
                return Failure(PodcastCatcherError::invalidFeed);
            }
            handler.startElement(reader.qualifiedName().toString(), reader.attributes());
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            handler.endElement(reader.qualifiedName().toString());
            break;
        case QXmlStreamReader::Characters:
            handler.characters(reader.text());
            break;
        case QXmlStreamReader::DTD:
            // External entities are never read; a feed that declares one is not read at all.
            for (const auto& declaration : reader.entityDeclarations()) {
                if (!declaration.systemId().isEmpty() || !declaration.publicId().isEmpty()
                    || !declaration.notationName().isEmpty()) {
                    return Failure(PodcastCatcherError::invalidFeed);
                }
            }
            // The reader bounds each expansion on its own and joins a run of text before handing it
            // over, so the whole document's expansions are bounded here, before the first one.
            if (expandedLength(data, reader.entityDeclarations(), maximumExpandedLength) > maximumExpandedLength) {
                return Failure(PodcastCatcherError::invalidFeed);
            }
            break;
        case QXmlStreamReader::EntityReference:
            // An entity the reader did not expand (an external one): never fetched, and the feed is
            // not read with a hole in it.
            return Failure(PodcastCatcherError::invalidFeed);
        default:
            break;
        }
    }
    if (reader.hasError()) {
        return Failure(PodcastCatcherError::invalidFeed);
    }
    if (!handler.hasEpisodes()) {
        return Failure(PodcastCatcherError::noPlayableEpisodes);
    }
    return handler.result();
}

} // namespace quillfen
