// The astronomy cards' fixed formats keep a full stop under every locale of the process, the C
// library's included; their times follow the user's locale.
#include "Quillfen/Astronomy/AstronomyWorkspaceModel.h"
#include "Quillfen/Astronomy/MoonCommands.h"
#include "Quillfen/Astronomy/Views/AstronomyViewSupport.h"
#include "Quillfen/Astronomy/Views/TideDashboardView.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "core/Iso8601.h"

#include "AstronomyTestSupport.h"
#include "tests/support/ProcessLocale.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace astronomy_locale_test {

// The suite is run once for each entry of numberLocales by the instantiation below. The override
// supplies the astronomy tests' own application, as these texts need one with Qt set up.
class AstronomyTextsUnderLocale : public testing::UnderEachNumberLocale {
protected:
    void makeApplication() override { astronomytesting::ensureApplication(); }
};

TEST_P(AstronomyTextsUnderLocale, TheMoonWorkspacesAndTheTideCardsFixedFormatsKeepAFullStop)
{
    // A plain printf under a German C library locale would write "19,31 d", which is what these
    // lines guard against.
    EXPECT_EQ(fixedFormat("%.2f d", 19.314), QStringLiteral("19.31 d"));
    EXPECT_EQ(fixedFormat("%+.2f°", -33.19), QStringLiteral("-33.19°"));
    EXPECT_EQ(fixedFormat("%.2f°", 318.7), QStringLiteral("318.70°"));
    // A level carries its sign even when positive, and two decimals: 0.3 becomes "+0.30 m".
    EXPECT_EQ(TideDashboardView::levelText(0.3), QStringLiteral("+0.30 m"));
}

TEST_P(AstronomyTextsUnderLocale, TheAssistantsAtlasReadsAndWritesNumbersInTheCForm)
{
    const Date now = astronomytesting::utcDate(2027, 3, 4, 12);
    AstronomyWorkspaceModel workspace{now, std::make_shared<ManualClock>()};
    const auto set = runMoonCommand("set_date", {{"date", AIJSONValue::string("2031-02-28T10:00:00.250Z")}},
        MoonCommandContext{workspace, now, "UTC"});
    ASSERT_TRUE(set) << set.error().errorDescription();
    // The fraction ".250" must survive as a quarter of a second. A number reader that follows the
    // locale could stop at the full stop and lose it.
    EXPECT_EQ(workspace.referenceDate.peek(), astronomytesting::utcDate(2031, 2, 28, 10) + 0.25);
    const auto status = runMoonCommand("now", {}, MoonCommandContext{workspace, now, "UTC"});
    ASSERT_TRUE(status);
    EXPECT_NE(status.value().find("view zoom 1.00, yaw -18.00°, tilt 42.00°."), std::string::npos) << status.value();
    EXPECT_NE(status.value().find("; Sun distance 0.9915 AU; "), std::string::npos) << status.value();
    workspace.pause();
}

TEST_P(AstronomyTextsUnderLocale, TideTimesShowTheWeekdayHourAndMinute)
{
    const Date monday = *parseIso8601("2024-05-06T08:17:00Z"); // 17:17 in Tokyo
    // The last branch is the French form and catches every locale that is neither "C" nor German,
    // so a new entry in numberLocales with another weekday form needs a branch of its own.
    const std::string expected = std::string(GetParam()) == "C" ? "Mon 17:17"
        : std::string(GetParam()).starts_with("de")             ? "Mo., 17:17"
                                                                : "lun. 17:17";
    EXPECT_EQ(TideDashboardView::eventTimeText(monday, "Asia/Tokyo").toStdString(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, AstronomyTextsUnderLocale, ::testing::ValuesIn(testing::numberLocales), testing::LocaleParameterName());

TEST(AstronomyTextsInQtLocales, TideTimesFollowTheLocalesClock)
{
    // A default-constructed QLocale is a copy of the current default. It is put back as soon as
    // each text is made, before the checks, so later tests do not inherit a changed locale.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const Date monday = *parseIso8601("2024-05-06T08:17:00Z");
    const QString text = TideDashboardView::eventTimeText(monday, "Asia/Tokyo");
    QLocale::setDefault(previous);
    // The gap before PM is a narrow no-break space (U+202F); an ordinary space would not compare
    // equal.
    EXPECT_EQ(text, QStringLiteral("Mon 5:17\u202FPM"));
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    const QString japanese = TideDashboardView::eventTimeText(monday, "Asia/Tokyo");
    QLocale::setDefault(previous);
    EXPECT_EQ(japanese, QStringLiteral("17:17 (\u6708)")) << "the weekday where the locale puts it";
}

} // namespace astronomy_locale_test
} // namespace quillfen
