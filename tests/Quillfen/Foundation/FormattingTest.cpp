/*
 * Checks the formatting helpers against literal expected strings, with the locale and time zone
 * passed in where a result depends on them, so that most results do not hang on the machine's
 * settings. Most tests are tables walked by one loop that streams the input on failure. The last
 * test reads back the logging category declared at the top.
 */
#include "Quillfen/Foundation/Formatting.h"
#include "Quillfen/Foundation/Logging.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

// Defines the function lcFormattingTest(), which the last test calls to read the full category
// name.
QUILLFEN_LOGGING_CATEGORY(lcFormattingTest, "FormattingTest")

TEST(FormattingTest, AbbreviatedDurationDropsZeroUnitsWhereverTheyOccur)
{
    // Fractions are cut, not rounded (59.9 gives 59s), and negative input counts as zero. 86461
    // seconds is one day, no hours, one minute and one second, so the hours vanish from the
    // middle; only a total of zero prints a zero unit.
    const std::pair<double, const char*> cases[] = {
        {5400, "1h 30m"},
        {0, "0s"},
        {-12, "0s"},
        {59.9, "59s"},
        {3600, "1h"},
        {3601, "1h 1s"},
        {86400 + 61, "1d 1m 1s"},
        {90061, "1d 1h 1m 1s"},
        {14400, "4h"},
        {1800, "30m"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatAbbreviatedDuration(seconds), QString(text)) << seconds;
}

TEST(FormattingTest, ShortTimeFollowsTheLocaleAndZone)
{
    // 2026-03-08 14:05:00 UTC
    const Date date = Date::fromUnix(1772978700);
    const QTimeZone utc = QTimeZone::utc();
    EXPECT_EQ(formatShortTime(date, QLocale(QStringLiteral("de_DE")), utc), QStringLiteral("14:05"));
    EXPECT_EQ(formatShortTime(date, QLocale::c(), utc), QStringLiteral("14:05"));
    // Just the two ends are compared, which leaves open what kind of space the locale data puts
    // before PM.
    const QString american = formatShortTime(date, QLocale(QStringLiteral("en_US")), utc);
    EXPECT_TRUE(american.startsWith(QStringLiteral("2:05"))) << american.toStdString();
    EXPECT_TRUE(american.endsWith(QStringLiteral("PM"))) << american.toStdString();
    // Tokyo is nine hours ahead of UTC, so 14:05 becomes 23:05.
    EXPECT_EQ(
        formatShortTime(date, QLocale(QStringLiteral("de_DE")), QTimeZone("Asia/Tokyo")), QStringLiteral("23:05"));
}

// The locale arranges a skeleton's fields, with its own punctuation and hour cycle, in the zone given.
TEST(FormattingTest, SkeletonDatesFollowTheLocalesArrangement)
{
    // 2026-01-07 14:05:00 UTC
    const Date date = Date::fromUnix(1767794700);
    // Kiritimati is fourteen hours ahead of UTC, so 14:05 on 7 January is already 04:05 on the 8th
    // there. Berlin in winter gives 15:05 and New York 9:05.
    const struct {
        const char* skeleton;
        const char* locale;
        const char* zone;
        QString text;
    } cases[] = {
        {"MMMd", "de_DE", "UTC", QStringLiteral("7. Jan.")},
        {"MMMd", "en_US", "UTC", QStringLiteral("Jan 7")},
        {"MMMd", "C", "UTC", QStringLiteral("Jan 7")},
        {"MMMd", "fr_FR", "UTC", QStringLiteral("7 janv.")},
        {"MMMd", "de_DE", "Pacific/Kiritimati", QStringLiteral("8. Jan.")},
        {"yyyyMMMd", "de_DE", "UTC", QStringLiteral("7. Jan. 2026")},
        {"MMddjm", "de_DE", "Europe/Berlin", QStringLiteral("07.01., 15:05")},
        {"MMddjm", "en_US", "America/New_York", QStringLiteral("01/07, 9:05\u202FAM")},
        {"EEEjm", "C", "America/New_York", QStringLiteral("Wed 09:05")},
    };
    for (const auto& c : cases) {
        // The std::string makes this a comparison of characters; two const char pointers would be
        // compared by address.
        const QLocale locale = std::string(c.locale) == "C" ? QLocale::c() : QLocale(QString::fromLatin1(c.locale));
        EXPECT_EQ(formatDateFromSkeleton(date, c.skeleton, locale, QTimeZone(c.zone)), c.text)
            << c.skeleton << " " << c.locale << " " << c.zone;
    }
}

TEST(FormattingTest, RegionCodesGiveTheirCommonEnglishNames)
{
    // Case is ignored, but nothing is trimmed or shortened to fit: a leading space, a wrong
    // length, a non-letter or an unassigned code gives an empty name.
    const std::pair<const char*, const char*> cases[] = {{"CL", "Chile"}, {"cl", "Chile"}, {"MK", "North Macedonia"},
        {"JP", "Japan"}, {"XX", ""}, {" CL", ""}, {"", ""}, {"CHL1", ""}, {"C-", ""}};
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(englishRegionName(QString::fromLatin1(code)), QString::fromLatin1(name)) << code;
    }
}

TEST(FormattingTest, NumbersUseTheLocaleSeparatorWithoutGrouping)
{
    EXPECT_EQ(formatDecimal(45.3, 1, QLocale(QStringLiteral("en_US"))), QStringLiteral("45.3"));
    EXPECT_EQ(formatDecimal(45.3, 1, QLocale(QStringLiteral("de_DE"))), QStringLiteral("45,3"));
    EXPECT_EQ(formatDecimal(45.0, 1, QLocale(QStringLiteral("en_US"))), QStringLiteral("45.0"));
    // Rounds to the one decimal asked for, and the thousands stay ungrouped; 45.0 above keeps its
    // zero.
    EXPECT_EQ(formatDecimal(12345.67, 1, QLocale(QStringLiteral("en_US"))), QStringLiteral("12345.7"));
    EXPECT_EQ(formatInteger(-536870212, QLocale(QStringLiteral("en_US"))), QStringLiteral("-536870212"));
}

TEST(FormattingTest, CountsReadInTheSingularForOneOnly)
{
    const QLocale english(QStringLiteral("en_US"));
    // The singular is for exactly 1, so 0 and -1 take the plural.
    const std::pair<std::int64_t, const char*> cases[]
        = {{0, "0 clips"}, {1, "1 clip"}, {2, "2 clips"}, {-1, "-1 clips"}, {2500, "2,500 clips"}};
    for (const auto& [count, text] : cases) {
        EXPECT_EQ(formatCount(count, QStringLiteral("%1 clip"), QStringLiteral("%1 clips"), english), QString(text));
        // The overload without a locale does not group digits, so the comma is taken out of the
        // expected text: 2500 clips, not 2,500 clips.
        EXPECT_EQ(formatCount(count, std::string("%1 clip"), std::string("%1 clips")),
            QString(text).remove(QLatin1Char(',')).toStdString());
    }
    // A singular pattern may leave out the %1 placeholder; the number is then simply not shown.
    EXPECT_EQ(formatCount(1, QStringLiteral("a day"), QStringLiteral("%1 days"), english), QStringLiteral("a day"));
}

TEST(FormattingTest, AFileManagerFailureSaysWhereTheItemIs)
{
    // The path is normalised before it is split: a trailing slash is dropped, and
    // /srv/./docs/../Documents becomes /srv/Documents. A bare file name reports its folder as a
    // single dot.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/ana/Movies/Edit 1.mp4", "No file manager could show “Edit 1.mp4”. It is in “/home/ana/Movies”."},
        {"/home/ana/Recordings/take/", "No file manager could show “take”. It is in “/home/ana/Recordings”."},
        {"/srv/./docs/../Documents", "No file manager could show “Documents”. It is in “/srv”."},
        {"draft.pdf", "No file manager could show “draft.pdf”. It is in “.”."},
    };
    for (const auto& [path, message] : cases)
        EXPECT_EQ(fileManagerFailureMessage(path), message) << path;
}

TEST(LoggingTest, CategoriesAreNamedAfterTheApplication)
{
    EXPECT_STREQ(lcFormattingTest().categoryName(), "com.quillfen.Halvane.FormattingTest");
    EXPECT_EQ(loggingCategoryName(QStringLiteral("AppModel")), QStringLiteral("com.quillfen.Halvane.AppModel"));
}

} // namespace
} // namespace quillfen
