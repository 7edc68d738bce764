/*
 * Turns durations, dates, numbers, counts, region codes and paths into text for the user. Qt
 * formats the numbers and short times, while ICU supplies the skeleton patterns and the region
 * names. `formatDateFromSkeleton` takes its pattern from `skeletonPattern`, formats with the
 * offset Qt reports for that moment, and falls back to Qt's short format when ICU fails. The
 * pattern cache, guarded by a mutex, is the only state kept between calls.
 */
#include "Quillfen/Foundation/Formatting.h"

#include <QDateTime>
#include <QStringList>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace quillfen {

QString formatAbbreviatedDuration(double seconds)
{
    // Written as a negation so that NaN, for which every comparison is false, gives "0s" as well.
    if (!(seconds > 0))
        return QStringLiteral("0s");
    // The cap keeps the conversion to a 64-bit integer defined for huge or infinite input. It lies
    // below 2^53, where a double still holds every whole number exactly.
    const double whole = std::floor(std::min(seconds, 9.0e15));
    auto remaining = static_cast<std::int64_t>(whole);
    // Each unit takes its share and leaves the rest to the next: 3,725 s is 0 days, 1 hour with
    // 125 s left, then 2 minutes and 5 seconds, "1h 2m 5s".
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
    // Reached for a length between 0 and 1 second, such as 0.4, which floors to zero.
    if (parts.isEmpty())
        return QStringLiteral("0s");
    return parts.join(QLatin1Char(' '));
}

namespace {

// Both string types hold UTF-16, so the units are copied as they are. The length is passed because
// ICU's buffer need not end in a NUL.
QString fromUnicode(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The locale's pattern for a skeleton, kept per locale and skeleton: the generator reads the locale's
// data when it is made. Empty when the locale's data cannot be read.
icu::UnicodeString skeletonPattern(const std::string& localeName, const char* skeleton)
{
    static std::mutex lock;
    static std::map<std::pair<std::string, std::string>, icu::UnicodeString> patterns;
    // Held while the generator is built as well, so two threads asking for the same pattern do not
    // both build it.
    const std::lock_guard guard(lock);
    const auto key = std::make_pair(localeName, std::string(skeleton));
    if (const auto found = patterns.find(key); found != patterns.end()) {
        return found->second;
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale(localeName.c_str()), status));
    icu::UnicodeString pattern;
    if (U_SUCCESS(status) && generator) {
        pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
        if (U_FAILURE(status)) {
            // An empty pattern is what tells the caller to fall back, so nothing partial may be
            // left in it.
            pattern.remove();
        }
    }
    // A failure is stored too: later calls with the same key get the empty pattern at once,
    // without another try.
    patterns.emplace(key, pattern);
    return pattern;
}

} // namespace

QString formatDateFromSkeleton(Date date, const char* skeleton, const QLocale& locale, const QTimeZone& zone)
{
    // Rounds to the nearest millisecond, so that 59.9999996 s becomes 60,000 and not 59,999, which
    // would show the minute before.
    const auto milliseconds = static_cast<qint64>(std::llround(date.unixTime() * 1000.0));
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(milliseconds, zone);
    const bool plain = locale.language() == QLocale::C;
    const std::string localeName = plain ? std::string("en_US") : locale.name().toStdString();
    // The C locale keeps the 24-hour clock that `formatShortTime` gives it.
    std::string fields(skeleton);
    // 'j' asks for the locale's preferred hour, a 12-hour one in en_US, while 'H' fixes 0 to 23:
    // "MMddjmm" becomes "MMddHmm".
    if (plain) {
        std::replace(fields.begin(), fields.end(), 'j', 'H');
    }
    const icu::UnicodeString pattern = skeletonPattern(localeName, fields.c_str());
    if (!pattern.isEmpty()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::SimpleDateFormat format(pattern, icu::Locale(localeName.c_str()), status);
        // `adoptTimeZone` takes ownership of the zone made with `new`. That zone has one fixed
        // offset in milliseconds (two hours east is 7,200 * 1000), which is enough because only
        // this one moment is formatted.
        if (U_SUCCESS(status)) {
            // The zone's offset at that moment, as Qt's time zone data gives it.
            format.adoptTimeZone(new icu::SimpleTimeZone(moment.offsetFromUtc() * 1000, icu::UnicodeString(u"zone")));
            icu::UnicodeString text;
            format.format(static_cast<UDate>(milliseconds), text);
            return fromUnicode(text);
        }
    }
    // Reached when the pattern is empty or the formatter could not be made; the skeleton's choice
    // of fields is then lost.
    return locale.toString(moment, QLocale::ShortFormat);
}

QString englishRegionName(const QString& regionCode)
{
    const QString code = regionCode.toUpper();
    // Only two or three ASCII letters or digits go on to ICU. Digits are let in for numeric region
    // codes such as "419".
    const bool wellFormed = (code.size() == 2 || code.size() == 3)
        && std::all_of(code.begin(), code.end(), [](QChar c) { return c.isDigit() || (c >= 'A' && c <= 'Z'); });
    if (!wellFormed) {
        return {};
    }
    const icu::Locale region("", code.toLatin1().constData());
    icu::UnicodeString name;
    region.getDisplayCountry(icu::Locale("en_US_POSIX"), name);
    const QString text = fromUnicode(name);
    // Without a name the code itself comes back.
    return text.compare(code, Qt::CaseInsensitive) == 0 ? QString() : text;
}

QString formatShortTime(Date date, const QLocale& locale, const QTimeZone& zone)
{
    // The same rounding as in `formatDateFromSkeleton`, so that both show the same minute for one
    // date.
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
    // Added to the options the locale already has, on a copy: 1234.5 with one digit reads "1234.5"
    // in en_US, not "1,234.5".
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
    // `arg` warns when a text has no place marker, so a singular such as "one clip" is returned
    // directly. Zero and negative counts take `many`.
    return text.contains(QLatin1String("%1")) ? text.arg(locale.toString(static_cast<qlonglong>(count))) : text;
}

std::string formatCount(std::int64_t count, const std::string& one, const std::string& many)
{
    std::string text = count == 1 ? one : many;
    // Fills only the first "%1", and with ungrouped digits: 2500 stays "2500".
    const auto slot = text.find("%1");
    if (slot != std::string::npos)
        text.replace(slot, 2, std::to_string(count));
    return text;
}

std::string fileManagerFailureMessage(const std::string& path)
{
    // Works on the text of the path alone, without looking at the disk, so it also serves for an
    // item that no longer exists.
    const std::filesystem::path item = std::filesystem::path(path).lexically_normal();
    // A folder given with a trailing slash has an empty last part: its name is the one before.
    const std::filesystem::path named = item.has_filename() ? item : item.parent_path();
    // "/home/ana/Takes/" gives the name "Takes" in "/home/ana". A bare "take.wav" has no parent,
    // and its folder is then shown as ".".
    const std::string folder = named.parent_path().string();
    return "No file manager could show “" + named.filename().string() + "”. It is in “"
        + (folder.empty() ? std::string(".") : folder) + "”.";
}

} // namespace quillfen
