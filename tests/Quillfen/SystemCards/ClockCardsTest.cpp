// The world clock card, its converter panel and the zone picker as widgets (off screen): what they
// show and what pressing them does to the model.
#include "ClockModelFixture.h"

#include "Quillfen/SystemCards/ClockTimeZones.h"
#include "Quillfen/SystemCards/Views/ClockFont.h"
#include "Quillfen/SystemCards/Views/DesktopClockTimeZonePicker.h"
#include "Quillfen/SystemCards/Views/WorldClockCard.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "tests/support/PaintCounter.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

using testing::ClockModelFixture;
using testing::localInstant;

TEST(ClockFont, TheDefaultRoundedDesignIsQuicksandByItsLinuxName)
{
    ClockModelFixture f;
    // The stored raw value of the default design is unchanged, so settings saved before read the same.
    EXPECT_EQ(f.model->clockFontDesign.peek(), DesktopClockFontDesign::rounded);
    EXPECT_EQ(rawValue(DesktopClockFontDesign::rounded), "rounded");
    EXPECT_EQ(displayName(DesktopClockFontDesign::rounded), "Quicksand");
    // The font is the installed Quicksand (tools/install-deps installs it), not the system sans.
    const QFont font = clockFont(DesktopClockFontDesign::rounded, 40, QFont::Normal);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Quicksand"));
    EXPECT_NE(QFontInfo(clockFont(DesktopClockFontDesign::sansSerif, 40, QFont::Normal)).family(),
        QStringLiteral("Quicksand"));
}

TEST(ClockTimeZonePicker, SearchFiltersAndMarksTheSelectedZone)
{
    ClockModelFixture f; // the application
    std::vector<std::string> picked;
    DesktopClockTimeZonePicker picker(DesktopDashboardPalette::darkWallpaper(), 1.0, "America/New_York",
        [&picked](const std::string& identifier) { picked.push_back(identifier); });
    EXPECT_FALSE(picker.showsClearButton());
    EXPECT_EQ(picker.listedIdentifiers(), allClockTimeZoneIdentifiers());

    picker.searchField().setText(QStringLiteral("   "));
    EXPECT_TRUE(picker.showsClearButton());
    EXPECT_EQ(picker.listedIdentifiers(), allClockTimeZoneIdentifiers());

    picker.searchField().setText(QStringLiteral("new york"));
    const auto listed = picker.listedIdentifiers();
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(picker.rowAccessibilityValue("America/New_York"), QStringLiteral("Selected"));
    for (const std::string& identifier : listed) {
        if (identifier != "America/New_York") {
            EXPECT_TRUE(picker.rowAccessibilityValue(identifier).isEmpty()) << identifier;
        }
    }
    EXPECT_EQ(picker.rowAccessibilityLabel("America/New_York"),
        QString::fromStdString(timeZoneOffsetLabel("America/New_York")));
    // Pressing the selected zone still reports it.
    EXPECT_TRUE(picker.pressRow("America/New_York"));
    EXPECT_EQ(picked, std::vector<std::string>{"America/New_York"});

    picker.searchField().setText(QStringLiteral("york zz"));
    EXPECT_TRUE(picker.showsNoResults());
    EXPECT_TRUE(picker.listedIdentifiers().empty());
    picker.searchField().clear();
    EXPECT_FALSE(picker.showsNoResults());
    EXPECT_EQ(picker.listedIdentifiers().size(), allClockTimeZoneIdentifiers().size());
}

TEST(WorldClockCard, TextsOfAClock)
{
    ClockModelFixture f;
    const QTimeZone tokyo(QByteArray("Asia/Tokyo"));
    const Date elevenFiftyNine = localInstant("Asia/Tokyo", "2026-03-02T11:59:30");
    EXPECT_EQ(clockTimeText(elevenFiftyNine, tokyo, DesktopClockFormat::twentyFourHour), QStringLiteral("11:59"));
    EXPECT_EQ(analogClockCaption(elevenFiftyNine, tokyo), QStringLiteral("Tokyo | AM"));
    EXPECT_EQ(analogClockCaption(elevenFiftyNine + 30, tokyo), QStringLiteral("Tokyo | PM"));
    EXPECT_EQ(analogClockCaption(elevenFiftyNine, QTimeZone(QByteArray("America/Argentina/Buenos_Aires"))),
        QStringLiteral("Buenos Aires | PM"));
    EXPECT_EQ(singleDigitalClockSize(AppFontSize::extraLarge), 68);
}

TEST(WorldClockCard, ConverterShowsTheShiftedInstantAndItsMarks)
{
    ClockModelFixture f("Europe/Berlin");
    AppModel& m = *f.model;
    m.clockTimeZoneIdentifiers.set({"Europe/Berlin", "Asia/Tokyo"});
    f.setNow(localInstant("Europe/Berlin", "2026-03-02T10:20:00"));
    WorldClockCard single(m, 1.0);
    m.showsTimeZoneConverter.set(true);
    EXPECT_FALSE(single.converterPanel()->isHidden());
    EXPECT_EQ(single.converterButton()->text(), QStringLiteral("CONVERT"));
    EXPECT_TRUE(single.converterSlider()->isHidden());

    single.converterButton()->click();
    EXPECT_TRUE(m.isTimeZoneConverterActive.peek());
    EXPECT_EQ(single.converterButton()->text(), QStringLiteral("NOW"));
    EXPECT_FALSE(single.converterSlider()->isHidden());
    EXPECT_EQ(displayedClockDate(m), localInstant("Europe/Berlin", "2026-03-02T10:30:00"));
    // The slider moves in half hours; the clocks stand still while `now` moves.
    single.converterSlider()->setValue(48);
    EXPECT_EQ(m.timeZoneConverterOffsetMinutes.peek(), 1440);
    f.setNow(localInstant("Europe/Berlin", "2026-03-02T10:40:00"));
    EXPECT_EQ(displayedClockDate(m), localInstant("Europe/Berlin", "2026-03-03T10:30:00"));
    EXPECT_EQ(timeZoneConverterTimeText(m, QTimeZone(QByteArray("Europe/Berlin"))), QStringLiteral("Tue 10:30"));

    single.converterButton()->click();
    EXPECT_EQ(displayedClockDate(m), m.now.peek());
    EXPECT_EQ(timeZoneConverterTimeText(m, QTimeZone(QByteArray("Europe/Berlin"))), QStringLiteral("Current time"));
    // One clock: no panel.
    m.clockTimeZoneIdentifiers.set({"Asia/Tokyo"});
    EXPECT_TRUE(single.converterPanel()->isHidden());
}

// A clock's date and the converter's weekday and time are arranged by the user's locale (its order, its
// punctuation), not by one fixed pattern; the clock format still chooses the hour cycle of the converter.
TEST(WorldClockCard, DatesAndTheConverterTimeFollowTheLocale)
{
    ClockModelFixture f("Europe/Berlin");
    AppModel& m = *f.model;
    m.clockTimeZoneIdentifiers.set({"Europe/Berlin", "Asia/Tokyo"});
    f.setNow(localInstant("Europe/Berlin", "2026-03-02T10:20:00"));
    m.toggleTimeZoneConverter();
    const QTimeZone berlin(QByteArray("Europe/Berlin"));
    const Date morning = localInstant("Europe/Berlin", "2026-03-03T10:30:00");
    const QLocale previous;
    struct Case {
        QLocale locale;
        QString date;
        QString twentyFourHour;
        QString twelveHour;
    };
    for (const Case& c : {Case{QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Tue, Mar 3"),
                              QStringLiteral("Mon 10:30"), QStringLiteral("Mon 10:30\u202FAM")},
             Case{QLocale(QLocale::German, QLocale::Germany), QStringLiteral("Di., 3. M\u00E4rz"),
                 QStringLiteral("Mo., 10:30"), QStringLiteral("Mo. 10:30\u202FAM")},
             Case{QLocale(QLocale::French, QLocale::France), QStringLiteral("mar. 3 mars"),
                 QStringLiteral("lun. 10:30"), QStringLiteral("lun. 10:30\u202FAM")}}) {
        QLocale::setDefault(c.locale);
        SCOPED_TRACE(c.locale.name().toStdString());
        EXPECT_EQ(clockDateText(morning, berlin).toStdString(), c.date.toStdString());
        m.clockFormat.set(DesktopClockFormat::twentyFourHour);
        EXPECT_EQ(timeZoneConverterTimeText(m, berlin).toStdString(), c.twentyFourHour.toStdString());
        m.clockFormat.set(DesktopClockFormat::twelveHour);
        EXPECT_EQ(timeZoneConverterTimeText(m, berlin).toStdString(), c.twelveHour.toStdString());
    }
    QLocale::setDefault(previous);
}

// As the model's clock moves on (each second under an analog clock), a digital clock is drawn again when its minute
// changes, an analog one (with its seconds hand) at every tick.
TEST(WorldClockCard, RedrawsAsOftenAsWhatItShowsChanges)
{
    ClockModelFixture f("Europe/Berlin");
    AppModel& m = *f.model;
    m.clockTimeZoneIdentifiers.set({"Europe/Berlin", "Asia/Tokyo"});
    const Date start = localInstant("Europe/Berlin", "2026-03-02T10:20:00");
    f.setNow(start);
    WorldClockCard card(m, 1.0);
    card.resize(330, card.sizeHint().height());
    card.show();
    QCoreApplication::processEvents();
    quillfen::testing::PaintCounter count;
    card.installEventFilter(&count);
    for (int second = 1; second < 60; ++second) {
        f.setNow(start + second);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(count.paints, 0) << "the digital clocks show 10:20 all along";
    f.setNow(start + 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(count.paints, 1) << "10:21";

    m.clockStyle.set(DesktopClockStyle::analog);
    QCoreApplication::processEvents();
    count.paints = 0;
    for (int second = 61; second <= 63; ++second) {
        f.setNow(start + second);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(count.paints, 3);
}

TEST(WorldClockCard, EachClockOpensItsPickerAndAPickChangesThatZone)
{
    ClockModelFixture f("Europe/Berlin");
    AppModel& m = *f.model;
    m.clockTimeZoneIdentifiers.set({"Not/AZone", "America/New_York", "Asia/Tokyo"});
    WorldClockCard card(m, 1.0);
    card.resize(330, 200);
    ASSERT_EQ(card.clockTimeZones().size(), 2U);
    EXPECT_EQ(card.clickAreaLabels(),
        (std::vector<QString>{
            QStringLiteral("Change the New York time zone"), QStringLiteral("Change the Tokyo time zone")}));

    card.presentTimeZonePicker(1);
    EXPECT_EQ(card.presentedClockTimeZoneIndex(), 1);
    card.pickerClosed(0); // another clock's popover closing leaves this one open
    EXPECT_EQ(card.presentedClockTimeZoneIndex(), 1);
    ASSERT_NE(card.presentedPicker(), nullptr);
    EXPECT_EQ(card.presentedPicker()->rowAccessibilityValue("Asia/Tokyo"), QStringLiteral("Selected"));
    ASSERT_TRUE(card.presentedPicker()->pressRow("Europe/Paris"));
    EXPECT_FALSE(card.presentedClockTimeZoneIndex().has_value());
    // The picked zone replaces the zone of the clock it was picked for, even with an entry before it
    // that names no zone (the card's positions count only the shown clocks).
    EXPECT_EQ(
        m.clockTimeZoneIdentifiers.peek(), (std::vector<std::string>{"Not/AZone", "America/New_York", "Europe/Paris"}));
}

// A new appearance changes the ink of what the card has and draws it again; the clocks' click areas
// and the converter's widgets stay the same ones. A new zone list keeps the areas of the clocks it keeps.
TEST(WorldClockCard, ANewAppearanceOrZoneKeepsTheWidgetsItHas)
{
    ClockModelFixture f("Europe/Berlin");
    AppModel& m = *f.model;
    m.clockTimeZoneIdentifiers.set({"Europe/Berlin", "Asia/Tokyo"});
    m.usesDarkDesktopAppearance.set(false);
    WorldClockCard card(m, 1.0);
    card.resize(330, card.sizeHint().height());
    card.show();
    QCoreApplication::processEvents();
    const std::vector<QWidget*> areas = card.clickAreas();
    ASSERT_EQ(areas.size(), 2u);
    const QString lightButton = card.converterButton()->styleSheet();
    quillfen::testing::PaintCounter count;
    card.installEventFilter(&count);

    m.usesDarkDesktopAppearance.set(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(card.clickAreas(), areas);
    EXPECT_NE(card.converterButton()->styleSheet(), lightButton) << "the button takes the dark ink";
    EXPECT_GE(count.paints, 1);

    m.clockTimeZoneIdentifiers.set({"Europe/Berlin", "America/New_York", "Asia/Tokyo"});
    QCoreApplication::processEvents();
    ASSERT_EQ(card.clickAreas().size(), 3u);
    EXPECT_EQ(card.clickAreas()[0], areas[0]);
    EXPECT_EQ(card.clickAreas()[1], areas[1]);
    EXPECT_EQ(card.clickAreaLabels()[1], QStringLiteral("Change the New York time zone"));
    m.clockTimeZoneIdentifiers.set({"Asia/Tokyo"});
    QCoreApplication::processEvents();
    ASSERT_EQ(card.clickAreas().size(), 1u);
    EXPECT_EQ(card.clickAreas()[0], areas[0]);
    EXPECT_EQ(card.clickAreaLabels(), std::vector<QString>{QStringLiteral("Change the Tokyo time zone")});
}

} // namespace
} // namespace quillfen
